# Run as a test: cmake -DSRC=<src dir> -P LayerCheck.cmake
# The layers below the window (platform, link, production, session, station, records) never
# include a window header (app/, ui/, pages/, res/), by any path; their
# build already cannot find one, and this also catches a relative path.
# Qt stays in platform/qt and the front ends.
file(GLOB_RECURSE files ${SRC}/texts/*.h ${SRC}/texts/*.cpp ${SRC}/platform/*.h ${SRC}/platform/*.cpp ${SRC}/link/*.h ${SRC}/link/*.cpp
     ${SRC}/production/*.h ${SRC}/production/*.cpp ${SRC}/session/*.h ${SRC}/session/*.cpp
     ${SRC}/station/*.h ${SRC}/station/*.cpp ${SRC}/records/*.h ${SRC}/records/*.cpp ${SRC}/crypto/*.h
     ${SRC}/crypto/*.cpp)
set(bad "")
foreach(f ${files})
  file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${lines})
    if(line MATCHES "[\"</](app|ui|pages|res)/")
      string(APPEND bad "${f}: ${line}\n")
    endif()
    if(line MATCHES "<Q" AND NOT f MATCHES "/platform/qt/")
      string(APPEND bad "${f}: ${line}\n")
    endif()
  endforeach()
endforeach()
if(bad)
  message(FATAL_ERROR "window or Qt headers below the window:\n${bad}")
endif()
