# Fails when the program is built from a development tool's library (orvane_library's
# NOT_IN_PROGRAM), directly or through another library: the build tool lists every input of the
# program's build, the archives it links among them. The tools' own test programs must list
# theirs, which shows that the look-up sees a linked tool.
#
#   cmake -DNINJA=<ninja> -DBUILD_DIR=<build folder> -DPROGRAM=<target>
#         -DTOOLS=<tool>,<tool>... -P CheckProgramLinks.cmake

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/NinjaInputs.cmake)

orvane_require_arguments(CheckProgramLinks NINJA BUILD_DIR PROGRAM TOOLS)
string(REPLACE "," ";" tools "${TOOLS}")

# Whether one of the inputs is the tool's archive.
function(links_tool inputs tool out)
  set(found FALSE)
  foreach(input IN LISTS inputs)
    get_filename_component(name "${input}" NAME)
    if(name STREQUAL "lib${tool}.a")
      set(found TRUE)
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

orvane_ninja_inputs(${PROGRAM} program_inputs)
set(faults)
foreach(tool IN LISTS tools)
  links_tool("${program_inputs}" ${tool} linked)
  if(linked)
    list(APPEND faults "${PROGRAM} is built with ${tool}")
  endif()
  orvane_ninja_inputs(${tool}_tests tool_test_inputs)
  links_tool("${tool_test_inputs}" ${tool} seen)
  if(NOT seen)
    list(APPEND faults "${tool}_tests does not show ${tool} among its inputs")
  endif()
endforeach()
if(faults)
  string(REPLACE ";" "\n  " shown "${faults}")
  message(FATAL_ERROR "CheckProgramLinks:\n  ${shown}")
endif()
