# Helpers of the scripts that check the build graph (cmake -P): the arguments they require and
# the inputs the build tool lists for a target, through every step it depends on.

# Stops the script unless each named variable is set.
function(orvane_require_arguments script)
  foreach(name IN LISTS ARGN)
    if(NOT ${name})
      message(FATAL_ERROR "${script}: ${name} is not set")
    endif()
  endforeach()
endfunction()

# The inputs of `target` as a list, asked of the build tool NINJA in BUILD_DIR.
function(orvane_ninja_inputs target out)
  execute_process(COMMAND ${NINJA} -C ${BUILD_DIR} -t inputs ${target}
                  OUTPUT_VARIABLE inputs ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NINJA} -t inputs ${target} failed (${result}): ${errors}")
  endif()
  string(REPLACE "\n" ";" inputs "${inputs}")
  set(${out} "${inputs}" PARENT_SCOPE)
endfunction()
