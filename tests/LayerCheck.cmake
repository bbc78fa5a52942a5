# Run as a test: cmake -DSRC=<src dir> -P LayerCheck.cmake
# The window layer and the front ends live in app/ (with the main window's
# pages in app/pages), ui/, res/ and cli/. Every other folder of the source
# tree is below the window (platform, link, production, session, texts,
# records, crypto, station, and any folder added beside them), and none of
# them includes a window header (app/, ui/, res/, cli/) by any path. Their
# build already cannot find one; this also catches a relative path and a
# folder whose build has not been told it is a lower layer.
# Qt stays in platform/qt and the front ends.
cmake_minimum_required(VERSION 3.20)
set(window_folders app ui res cli)
file(GLOB folders LIST_DIRECTORIES true RELATIVE ${SRC} ${SRC}/*)
set(lower "")
foreach(folder ${folders})
  if(IS_DIRECTORY ${SRC}/${folder} AND NOT folder IN_LIST window_folders)
    list(APPEND lower ${folder})
  endif()
endforeach()
if(NOT lower)
  message(FATAL_ERROR "no layer below the window found under ${SRC}")
endif()
set(bad "")
foreach(folder ${lower})
  file(GLOB_RECURSE files ${SRC}/${folder}/*.h ${SRC}/${folder}/*.cpp)
  foreach(f ${files})
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${lines})
      if(line MATCHES "[\"</](app|ui|res|cli)/")
        string(APPEND bad "${f}: ${line}\n")
      endif()
      if(line MATCHES "<Q" AND NOT f MATCHES "/platform/qt/")
        string(APPEND bad "${f}: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(bad)
  message(FATAL_ERROR "window or Qt headers below the window:\n${bad}")
endif()
