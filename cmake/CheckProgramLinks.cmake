# Fails when the program is built from a development tool's library (orvane_library's
# NOT_IN_PROGRAM), directly or through another library: the build tool lists every input of the
# program's build, the archives it links among them. The tools' own test programs must list
# theirs, which shows that the look-up sees a linked tool.
#
#   cmake -DNINJA=<ninja> -DBUILD_DIR=<build folder> -DPROGRAM=<target>
#         -DTOOLS=<tool>,<tool>... -P CheckProgramLinks.cmake

cmake_minimum_required(VERSION 3.25)

foreach(name NINJA BUILD_DIR PROGRAM TOOLS)
  if(NOT ${name})
    message(FATAL_ERROR "CheckProgramLinks: ${name} is not set")
  endif()
endforeach()
string(REPLACE "," ";" tools "${TOOLS}")

function(inputs_of target out)
  execute_process(COMMAND ${NINJA} -C ${BUILD_DIR} -t inputs ${target}
                  OUTPUT_VARIABLE inputs ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NINJA} -t inputs ${target} failed (${result}): ${errors}")
  endif()
  string(REPLACE "\n" ";" inputs "${inputs}")
  set(${out} "${inputs}" PARENT_SCOPE)
endfunction()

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

inputs_of(${PROGRAM} program_inputs)
set(faults)
foreach(tool IN LISTS tools)
  links_tool("${program_inputs}" ${tool} linked)
  if(linked)
    list(APPEND faults "${PROGRAM} is built with ${tool}")
  endif()
  inputs_of(${tool}_tests tool_test_inputs)
  links_tool("${tool_test_inputs}" ${tool} seen)
  if(NOT seen)
    list(APPEND faults "${tool}_tests does not show ${tool} among its inputs")
  endif()
endforeach()
if(faults)
  string(REPLACE ";" "\n  " shown "${faults}")
  message(FATAL_ERROR "CheckProgramLinks:\n  ${shown}")
endif()
