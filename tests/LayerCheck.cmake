# Run as a test: cmake -DSRC=<src dir> -P LayerCheck.cmake
# The layers of the source tree, lowest first. A file may include its own
# folder and the folders of lower rows; a folder of the same row (a
# neighbour) or of a higher row is refused. Our headers are named from the
# source root ("link/Frames.h"), never relative to the including file
# ("Frames.h", "../link/Frames.h"), so that an include says which room it
# reaches, and nothing of src/ reaches the simulator or the tests beside it.
# The libraries below the front ends share one include root, so their
# builds alone would not object to link/ including session/.
cmake_minimum_required(VERSION 3.20)
set(rows
  "crypto platform"
  "link"
  "production"
  "session"
  "texts"
  "records"
  "plan"
  "report"
  "job"
  "station"
  "dialog"
  "app"
  "cli ui/qt ui/win32 ui/script"
  "main.cpp")
# Data: includes nothing of ours, and only the rows from the named folder's
# up may include it.
set(data res)
set(data_seen_from dialog)
# Qt stays in the Qt front end.
set(qt_folders ui/qt)

set(level 0)
set(known "")
foreach(row ${rows})
  string(REPLACE " " ";" row_folders "${row}")
  foreach(folder ${row_folders})
    set(level_${folder} ${level})
    list(APPEND known ${folder})
  endforeach()
  math(EXPR level "${level} + 1")
endforeach()
set(data_floor ${level_${data_seen_from}})

# The folder a path under SRC belongs to: its first part, or its first two
# under ui/ (each front end there is a room of its own).
function(layer_of rel out)
  string(REGEX MATCH "^[^/]+(/[^/]+)?" head "${rel}")
  if(head MATCHES "^ui/" AND rel MATCHES "^ui/[^/]+/")
    set(folder ${head})
  else()
    string(REGEX MATCH "^[^/]+" folder "${rel}")
  endif()
  set(${out} ${folder} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files RELATIVE ${SRC} ${SRC}/*.h ${SRC}/*.cpp)
if(NOT files)
  message(FATAL_ERROR "no sources found under ${SRC}")
endif()
set(bad "")
foreach(rel ${files})
  layer_of(${rel} from)
  if(NOT from IN_LIST known AND NOT from IN_LIST data)
    string(APPEND bad "${rel}: ${from} has no place in the layer order (tests/LayerCheck.cmake)\n")
    continue()
  endif()
  get_filename_component(dir ${SRC}/${rel} DIRECTORY)
  file(STRINGS ${SRC}/${rel} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${lines})
    if(NOT line MATCHES "[\"<]([^\">]+)[\">]")
      continue()
    endif()
    set(path ${CMAKE_MATCH_1})
    # <QWidget>, <QtCore/QString>, <qstring.h>: Qt by any of its names.
    if(path MATCHES "^(Q|Qt[A-Za-z]*/|q[a-z0-9_]+\\.h$)" AND NOT from IN_LIST qt_folders)
      string(APPEND bad "${rel}: ${line} (Qt outside ${qt_folders})\n")
      continue()
    endif()
    if(path MATCHES "(^|/)\\.\\.?/")
      string(APPEND bad "${rel}: ${line} (a relative path: name our headers from the source root)\n")
      continue()
    endif()
    if(EXISTS ${dir}/${path} AND NOT EXISTS ${SRC}/${path})
      string(APPEND bad "${rel}: ${line} (found beside the file: name it from the source root)\n")
      continue()
    endif()
    get_filename_component(target ${path} ABSOLUTE BASE_DIR ${SRC})
    if(NOT EXISTS ${target})
      continue()  # a system or library header
    endif()
    file(RELATIVE_PATH target_rel ${SRC} ${target})
    layer_of(${target_rel} to)
    if(to STREQUAL from)
      continue()
    endif()
    if(from IN_LIST data)
      string(APPEND bad "${rel}: ${line} (${from} is data and includes nothing of ours)\n")
    elseif(to IN_LIST data)
      if(level_${from} LESS data_floor)
        string(APPEND bad "${rel}: ${line} (${to} is seen from ${data_seen_from} up, ${from} is below)\n")
      endif()
    elseif(NOT to IN_LIST known)
      string(APPEND bad "${rel}: ${line} (${to} has no place in the layer order)\n")
    elseif(level_${to} EQUAL level_${from})
      string(APPEND bad "${rel}: ${line} (${to} is a neighbour of ${from}, not below it)\n")
    elseif(level_${to} GREATER level_${from})
      string(APPEND bad "${rel}: ${line} (${to} is above ${from})\n")
    endif()
  endforeach()
endforeach()
if(bad)
  # One line each, unwrapped, so that every file and include can be searched for.
  message(NOTICE "${bad}")
  message(FATAL_ERROR "includes against the layer order (listed above)")
endif()
