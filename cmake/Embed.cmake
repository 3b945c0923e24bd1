# kv_embed(OUTPUT out.cpp NAMESPACE ns FILES a.js b.bin ...)
# Writes a C++ file that defines, for each input, a constant
#   extern const std::string_view ns::<stem>;
# (stem: file name with every non-identifier character turned into '_').
# The bytes are emitted as an array, so any content is embedded exactly.
function(kv_embed)
  cmake_parse_arguments(E "" "OUTPUT;NAMESPACE" "FILES" ${ARGN})
  add_custom_command(
    OUTPUT ${E_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -DOUT=${E_OUTPUT} -DNS=${E_NAMESPACE} "-DFILES=${E_FILES}"
            -P ${PROJECT_SOURCE_DIR}/cmake/EmbedRun.cmake
    DEPENDS ${E_FILES} ${PROJECT_SOURCE_DIR}/cmake/EmbedRun.cmake
    COMMENT "Embedding ${E_NAMESPACE}"
    VERBATIM)
endfunction()

# kv_library(name LAYER folder SOURCES ... PUBLIC ... PRIVATE ...): the
# static library of one layer folder. A layer sees only itself and the layers
# it links: its include folder holds one link, named like the folder, to its
# own sources, so `#include "shell/app.h"` from a layer below the shell finds
# nothing and fails the build. Includes always name the full folder path.
function(kv_library name)
  cmake_parse_arguments(L "" "LAYER" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  if(NOT L_LAYER)
    message(FATAL_ERROR "kv_library(${name}) needs LAYER")
  endif()
  set(root ${PROJECT_BINARY_DIR}/layers/${name})
  get_filename_component(parent ${root}/${L_LAYER} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${L_LAYER} ${root}/${L_LAYER} SYMBOLIC)
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${root})
  target_link_libraries(${name} PUBLIC ${L_PUBLIC} PRIVATE ${L_PRIVATE})
endfunction()

# kv_unit_tests(name DIR dir LIBS ...): one GoogleTest binary of every
# *_test.cpp in dir, each case registered with CTest.
function(kv_unit_tests name)
  cmake_parse_arguments(T "" "DIR" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${T_DIR}/*_test.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Tests sit above every layer and share fixtures under tests/.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_compile_definitions(${name} PRIVATE KV_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
  set_property(GLOBAL APPEND PROPERTY KV_UNIT_TEST_TARGETS ${name})
endfunction()
