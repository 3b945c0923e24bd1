# Builds each upward-include probe and fails unless every build fails for
# the one reason that matters: the higher layer's header is not visible.
# Also refuses a relative include that climbs out of a folder ("../"), the
# one way round the include folders.
foreach(probe IN LISTS PROBES)
  string(REPLACE "|" ";" parts "${probe}")
  list(GET parts 0 target)
  list(GET parts 1 header)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${target}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(REPLACE "." "\\." header_re "${header}")
  if(status EQUAL 0)
    message(SEND_ERROR "${target}: including ${header} built, but that layer is above it")
  elseif(NOT out MATCHES "${header_re}[:'][^\n]*(No such file or directory|file not found)")
    message(SEND_ERROR "${target}: the build failed, but not for a missing ${header}:\n${out}")
  else()
    message(STATUS "${target}: ${header} is out of sight")
  endif()
endforeach()

file(GLOB_RECURSE sources ${SOURCE_DIR}/base/* ${SOURCE_DIR}/policy/* ${SOURCE_DIR}/shell/*
     ${SOURCE_DIR}/plugins/* ${SOURCE_DIR}/app/* ${SOURCE_DIR}/platform/* ${SOURCE_DIR}/src/*)
list(FILTER sources INCLUDE REGEX "\\.(h|cpp)$")
foreach(source IN LISTS sources)
  file(STRINGS ${source} climbing REGEX "^[ \t]*#[ \t]*include[ \t]*\"\\.\\./")
  if(climbing)
    message(SEND_ERROR "${source}: an include climbs out of its folder: ${climbing}")
  endif()
endforeach()
