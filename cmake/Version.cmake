# The build's version: MAJOR.MINOR from project() and, in its third field,
# the build number, the count of commits behind the source in the
# repository, so that every build of a new commit gets a higher version
# (Windows Installer compares three fields and ignores a fourth). Where
# there is no full history (a tarball, a shallow clone) the number is 0 and
# the version says it is unnumbered; a release made there names its number
# with -DZV_BUILD_NUMBER=N.
#   ZV_VERSION        1.1.303
#   ZV_BUILD_NUMBER   303, or 0
#   ZV_COMMIT         the commit's short hash, empty without the repository
#   ZV_VERSION_NOTE   what --version says after the version: the commit, or
#                     why there is no number
set(ZV_BUILD_NUMBER "" CACHE STRING "The build number (the version's third field); empty: the repository's commit count")

set(ZV_COMMIT "")
set(zv_count "")
set(zv_why "")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=12 HEAD WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE ZV_COMMIT OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE zv_rc)
  if(NOT zv_rc EQUAL 0)
    set(ZV_COMMIT "")
  endif()
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --is-shallow-repository WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE zv_shallow OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(ZV_COMMIT AND zv_shallow STREQUAL "false")
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE zv_count OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  elseif(ZV_COMMIT)
    set(zv_why "a shallow clone")
  endif()
  # A new commit (or a checkout) changes the number: the next build
  # configures again. The reflog of HEAD moves with each of them, also in a
  # worktree, whose git folder is elsewhere.
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --absolute-git-dir WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE zv_git_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  foreach(f HEAD logs/HEAD)
    if(zv_git_dir AND EXISTS ${zv_git_dir}/${f})
      set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${zv_git_dir}/${f})
    endif()
  endforeach()
endif()
if(NOT ZV_COMMIT AND NOT zv_why)
  set(zv_why "no git history")
endif()

if(NOT ZV_BUILD_NUMBER STREQUAL "")
  if(NOT ZV_BUILD_NUMBER MATCHES "^[0-9]+$" OR ZV_BUILD_NUMBER GREATER 65535)
    message(FATAL_ERROR "ZV_BUILD_NUMBER must be a whole number up to 65535, not '${ZV_BUILD_NUMBER}'")
  endif()
  set(zv_number ${ZV_BUILD_NUMBER})
  set(zv_why "")
elseif(zv_count MATCHES "^[0-9]+$")
  set(zv_number ${zv_count})
else()
  set(zv_number 0)
endif()
# An MSI's version fields stop at 65535.
if(zv_number GREATER 65535)
  message(FATAL_ERROR "the build number ${zv_number} does not fit a Windows version (65535 at most)")
endif()

set(ZV_VERSION_MAJOR ${PROJECT_VERSION_MAJOR})
set(ZV_VERSION_MINOR ${PROJECT_VERSION_MINOR})
set(ZV_VERSION_BUILD ${zv_number})
set(ZV_VERSION "${ZV_VERSION_MAJOR}.${ZV_VERSION_MINOR}.${ZV_VERSION_BUILD}")
if(zv_why)
  set(ZV_VERSION_NOTE "unnumbered build: ${zv_why}")
  if(ZV_COMMIT)
    string(APPEND ZV_VERSION_NOTE ", commit ${ZV_COMMIT}")
  endif()
elseif(ZV_COMMIT)
  set(ZV_VERSION_NOTE "commit ${ZV_COMMIT}")
else()
  set(ZV_VERSION_NOTE "")
endif()
# Who publishes the build: the exe's version record and the MSI name it
# (the installed programs' "Publisher"). Plain ASCII: wixl writes no other.
set(ZV_PUBLISHER "ZV" CACHE STRING "The publisher named in the exe's version record and the MSI")
if(NOT ZV_PUBLISHER MATCHES "^[ -~]+$")
  message(FATAL_ERROR "ZV_PUBLISHER must be printable ASCII, not '${ZV_PUBLISHER}'")
endif()
# Read by the packaging scripts after a build.
file(WRITE ${PROJECT_BINARY_DIR}/version.txt "${ZV_VERSION}\n")
file(WRITE ${PROJECT_BINARY_DIR}/publisher.txt "${ZV_PUBLISHER}\n")
message(STATUS "zvtool ${ZV_VERSION} (${ZV_VERSION_NOTE})")
