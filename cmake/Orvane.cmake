# Helpers shared by every folder's CMakeLists.txt.
#
# One folder is one static library; every *_test.cpp beside its sources is
# compiled into one GoogleTest executable that CTest runs under the folder's
# label. New files are picked up without editing the build files.

set(ORVANE_ROOT ${CMAKE_SOURCE_DIR})
# The application bundle as the program and the tests read it: the source
# resources plus what the build makes (see resources/CMakeLists.txt).
set(ORVANE_BUNDLE_DIR ${CMAKE_BINARY_DIR}/resources)

# orvane_library(<target>
#   [LABEL <ctest label>]
#   [DEPS <targets linked publicly>...]
#   [PRIVATE_DEPS <targets linked privately>...]
#   [TEST_DEPS <extra targets for the tests>...]
#   [TEST_MAIN <source of the test program's main>]
#   [RECURSE])
#
# TEST_MAIN serves a library whose classes register at start-up: its test
# main calls the library's start-up function, then fnd::testing::runAllTests.
function(orvane_library target)
  cmake_parse_arguments(ARG "RECURSE" "LABEL;TEST_MAIN" "DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
  if(ARG_RECURSE)
    set(glob GLOB_RECURSE)
  else()
    set(glob GLOB)
  endif()
  file(${glob} all_sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(sources)
  set(tests)
  foreach(file IN LISTS all_sources)
    if(file MATCHES "_test\\.cpp$" OR file MATCHES "/testing/")
      if(file MATCHES "_test\\.cpp$")
        list(APPEND tests ${file})
      endif()
    else()
      list(APPEND sources ${file})
    endif()
  endforeach()

  if(NOT sources)
    message(WARNING "${target}: no sources yet")
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${ORVANE_ROOT})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  if(ORVANE_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  endif()

  if(tests)
    set(test_target ${target}_tests)
    if(ARG_TEST_MAIN)
      set(test_main ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_TEST_MAIN})
      set(test_support fnd_testing)
    else()
      set(test_main)
      set(test_support fnd_testing_main)
    endif()
    add_executable(${test_target} ${tests} ${test_main})
    target_link_libraries(${test_target} PRIVATE ${target} ${ARG_PRIVATE_DEPS}
                          ${ARG_TEST_DEPS} ${test_support} GTest::gmock)
    if(ORVANE_UNITY_BUILD)
      set_target_properties(${test_target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
    endif()
    if(NOT ARG_LABEL)
      set(ARG_LABEL ${target})
    endif()
    add_test(NAME ${target} COMMAND ${test_target})
    set_tests_properties(${target} PROPERTIES LABELS ${ARG_LABEL}
                         ENVIRONMENT "ORVANE_RESOURCES=${ORVANE_BUNDLE_DIR}")
  endif()
endfunction()
