# Helpers shared by every folder's CMakeLists.txt.
#
# One folder is one static library; every *_test.cpp beside its sources is
# compiled into one GoogleTest executable that CTest runs under the folder's
# label. New files are picked up without editing the build files.

set(ORVANE_ROOT ${CMAKE_SOURCE_DIR})
# orvane_startup: a library's start-up functions, which the program calls in app/LAYERS' order.
include(${CMAKE_CURRENT_LIST_DIR}/Startup.cmake)
# The application bundle as the program and the tests read it: the source
# resources plus what the build makes (see resources/CMakeLists.txt).
set(ORVANE_BUNDLE_DIR ${CMAKE_BINARY_DIR}/resources)

# Precompiled headers for the test programs: GoogleTest, GoogleMock and the
# standard headers most tests include are parsed once for the whole tree, in
# this object library, and every test program reuses its precompiled header.
option(ORVANE_TEST_PCH "Precompile GoogleTest and common standard headers for the tests" ON)
if(ORVANE_TEST_PCH)
  set(pch_source ${CMAKE_BINARY_DIR}/orvane_test_pch.cpp)
  if(NOT EXISTS ${pch_source})
    file(WRITE ${pch_source} "// Builds the precompiled header the test programs share.\n")
  endif()
  add_library(orvane_test_pch OBJECT ${pch_source})
  target_link_libraries(orvane_test_pch PRIVATE GTest::gmock)
  # The header is used only where the defines match; some libraries' flags
  # bring -pthread (which defines _REENTRANT), so every test program has it.
  target_compile_options(orvane_test_pch PRIVATE -pthread)
  target_precompile_headers(orvane_test_pch PRIVATE
    <gmock/gmock.h> <gtest/gtest.h>
    <algorithm> <chrono> <filesystem> <functional> <map> <memory> <mutex> <optional> <set>
    <string> <string_view> <thread> <utility> <vector>)
endif()

# Unity batches for one target of orvane_library; reads the caller's
# ARG_NO_UNITY and ARG_NO_UNITY_SOURCES.
macro(orvane_unity unity_target)
  if(ORVANE_UNITY_BUILD AND NOT ARG_NO_UNITY)
    set_target_properties(${unity_target} PROPERTIES UNITY_BUILD ON
                          UNITY_BUILD_BATCH_SIZE ${ORVANE_UNITY_BATCH})
    foreach(file IN LISTS ARG_NO_UNITY_SOURCES)
      set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/${file}
                                  TARGET_DIRECTORY ${unity_target}
                                  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endforeach()
  endif()
endmacro()

# orvane_library(<target>
#   [LABEL <ctest label>]
#   [DEPS <targets linked publicly>...]
#   [PRIVATE_DEPS <targets linked privately>...]
#   [TEST_DEPS <extra targets for the tests>...]
#   [TEST_MAIN <source of the test program's main>]
#   [NO_UNITY]
#   [NO_UNITY_SOURCES <sources compiled on their own>...]
#   [RECURSE]
#   [NOT_IN_PROGRAM]
#   [EXCLUDE <sources of the folder left out>...])
#
# TEST_MAIN serves a library whose classes register at start-up: its test
# main calls the library's start-up function, then fnd::testing::runAllTests.
#
# With ORVANE_UNITY_BUILD the library and its test program are compiled as
# unity batches (several .cpp files in one translation unit), so file-local
# names must be unique within the library. NO_UNITY compiles a library and
# its tests file by file; NO_UNITY_SOURCES does so for the files named
# (relative to the folder), for a file that cannot share a translation unit.
#
# RECURSE takes the sources of the nested folders too, except those of a nested
# folder with a CMakeLists.txt of its own: that folder is a library of its own.
#
# EXCLUDE leaves sources of the folder out of the library (a program's main.cpp beside the
# library it links).
#
# NOT_IN_PROGRAM keeps a development tool out of the libraries the program links
# (ORVANE_APP_LIBRARIES); only tests and benchmarks link it. scripts/check-layers
# refuses any other library that links or includes it.
function(orvane_library target)
  cmake_parse_arguments(ARG "RECURSE;NO_UNITY;NOT_IN_PROGRAM" "LABEL;TEST_MAIN"
                        "DEPS;PRIVATE_DEPS;TEST_DEPS;NO_UNITY_SOURCES;EXCLUDE" ${ARGN})
  if(ARG_RECURSE)
    set(glob GLOB_RECURSE)
  else()
    set(glob GLOB)
  endif()
  file(${glob} all_sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(ARG_RECURSE)
    file(GLOB_RECURSE nested_libraries CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
    foreach(nested IN LISTS nested_libraries)
      get_filename_component(nested_folder ${nested} DIRECTORY)
      list(FILTER all_sources EXCLUDE REGEX "^${nested_folder}/")
    endforeach()
  endif()
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM all_sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  set(sources)
  set(tests)
  foreach(file IN LISTS all_sources)
    # Test support lies in a testing/ folder inside the library's own (a library may itself
    # lie under a folder named testing).
    file(RELATIVE_PATH relative_file ${CMAKE_CURRENT_SOURCE_DIR} ${file})
    if(file MATCHES "_test\\.cpp$" OR relative_file MATCHES "(^|/)testing/")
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
  # The application's libraries in the order app/CMakeLists.txt adds them, for
  # the programs that link them all.
  if(CMAKE_CURRENT_SOURCE_DIR MATCHES "^${ORVANE_ROOT}/app/" AND NOT ARG_NOT_IN_PROGRAM)
    set_property(GLOBAL APPEND PROPERTY ORVANE_APP_LIBRARIES ${target})
  endif()
  if(ARG_NOT_IN_PROGRAM)
    set_property(GLOBAL APPEND PROPERTY ORVANE_DEVELOPMENT_TOOLS ${target})
  endif()
  target_include_directories(${target} PUBLIC ${ORVANE_ROOT})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  orvane_unity(${target})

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
    orvane_unity(${test_target})
    if(ORVANE_TEST_PCH)
      target_compile_options(${test_target} PRIVATE -pthread)
      target_precompile_headers(${test_target} REUSE_FROM orvane_test_pch)
    endif()
    if(NOT ARG_LABEL)
      set(ARG_LABEL ${target})
    endif()
    add_test(NAME ${target} COMMAND ${test_target})
    set_tests_properties(${target} PROPERTIES LABELS ${ARG_LABEL}
                         ENVIRONMENT "ORVANE_RESOURCES=${ORVANE_BUNDLE_DIR}")
  endif()
endfunction()

# Lays out a bundle in the build folder as links to its sources, so edits show at once: each
# of ENTRIES is "name=target", linked as BUNDLE_DIR/name. A link another checkout's configure
# made (a copied build folder) is made again; links whose target is gone are removed. What the
# build itself writes into BUNDLE_DIR (no link) is left alone unless an entry takes its name.
function(orvane_link_bundle bundle_dir)
  file(MAKE_DIRECTORY ${bundle_dir})
  foreach(pair IN LISTS ARGN)
    string(FIND "${pair}" "=" split)
    string(SUBSTRING "${pair}" 0 ${split} entry)
    math(EXPR split "${split} + 1")
    string(SUBSTRING "${pair}" ${split} -1 target)
    set(link ${bundle_dir}/${entry})
    set(current "")
    if(IS_SYMLINK ${link})
      file(READ_SYMLINK ${link} current)
    endif()
    if(NOT current STREQUAL target)
      file(REMOVE_RECURSE ${link})
      file(CREATE_LINK ${target} ${link} SYMBOLIC)
    endif()
  endforeach()
  file(GLOB present LIST_DIRECTORIES true ${bundle_dir}/*)
  foreach(link IN LISTS present)
    if(IS_SYMLINK ${link} AND NOT EXISTS ${link})
      file(REMOVE ${link})
    endif()
  endforeach()
endfunction()
