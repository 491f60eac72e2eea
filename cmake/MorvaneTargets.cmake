# Helpers that keep each folder's CMakeLists short: a library is every *.cpp of its folder
# except *_test.cpp and main.cpp; its tests are every *_test.cpp, in one binary.

function(morvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                           -Wcast-align -Wunused -Woverloaded-virtual)
  if(MORVANE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# morvane_library(NAME DIR [LIBS ...])
function(morvane_library name dir)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER _srcs EXCLUDE REGEX "(_test|/main)\\.cpp$")
  if(NOT _srcs)
    # Nothing written yet in this folder: headers only.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/workbench ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
    return()
  endif()
  add_library(${name} STATIC ${_srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/workbench ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  morvane_warnings(${name})
  if(MORVANE_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link,address,undefined -g)
  endif()
endfunction()

# morvane_tests(NAME DIR [LIBS ...] [ENV ...]): one gtest binary from DIR/*_test.cpp.
function(morvane_tests name dir)
  cmake_parse_arguments(ARG "" "" "LIBS;ENV" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  if(NOT _tests)
    return()
  endif()
  add_executable(${name} ${_tests})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} morvane_test_support GTest::gtest GTest::gtest_main
                                        GTest::gmock)
  morvane_warnings(${name})
  add_dependencies(${name} morvane_stage)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 120)
  # The environment is set after discovery: gtest_discover_tests splits a list-valued property
  # into separate arguments, which drops all but its first entry.
  set(_env "QT_QPA_PLATFORM=offscreen;MORVANE_STAGE_DIR=${MORVANE_STAGE_DIR};MORVANE_TEST_BIN_DIR=${CMAKE_BINARY_DIR}/tests/support;${ARG_ENV}")
  set(_env_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_env.cmake)
  file(WRITE ${_env_file} "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT [==[${_env}]==])\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_env_file})
endfunction()

# A program staged into the program folder (or a subfolder of it).
function(morvane_stage_program target subdir)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${MORVANE_STAGE_DIR}/${subdir})
  add_dependencies(morvane_programs ${target})
endfunction()
