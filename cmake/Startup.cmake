# The program's start-up registrations, declared by the libraries that register something.
#
# A library's CMakeLists.txt names each function the program calls at start-up for it:
#
#   orvane_startup(<function> HEADER <header> [AFTER <function>...])
#
# <function> is called with no arguments, written as the start-up source calls it inside
# namespace orv (UIKitCells::registerServices, registerModelClasses, banking::OBAccount::registerClass);
# <header>, relative to the library's folder, declares it. The build writes one source
# (orvane_startup_source) that calls every declared function in the order of app/LAYERS: lowest
# layer first, within a layer the listed order of the folders, within a folder the order of its
# declarations. AFTER names functions that must have run before this one: the order already
# gives most, and AFTER states the ones a reader must not lose when folders move; a function is
# put off until everything it names has run. A name AFTER lists that no library declares, a
# function declared twice, or functions that wait for each other stop the configure.
#
# scripts/check-layers holds the declarations to the tree: the folder is listed in app/LAYERS,
# the header lies in it and the function is defined in one of its sources.

# Global properties: ORVANE_LAYER_FOLDERS, the folders app/CMakeLists.txt adds from app/LAYERS
# (set before the first library is added); ORVANE_STARTUP_CALLS, one entry a declaration,
# "folder|function|header|after,after", in the order declared.

function(orvane_startup function)
  cmake_parse_arguments(ARG "" "HEADER" "AFTER" ${ARGN})
  if(NOT ARG_HEADER OR ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "orvane_startup(${function} ...): write orvane_startup(<function> "
                        "HEADER <header> [AFTER <function>...])")
  endif()
  file(RELATIVE_PATH folder ${ORVANE_ROOT}/app ${CMAKE_CURRENT_SOURCE_DIR})
  get_property(listed GLOBAL PROPERTY ORVANE_LAYER_FOLDERS)
  if(NOT folder IN_LIST listed)
    message(FATAL_ERROR "orvane_startup(${function}): app/${folder} is not a folder app/LAYERS "
                        "lists")
  endif()
  if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_HEADER})
    message(FATAL_ERROR "orvane_startup(${function}): app/${folder}/${ARG_HEADER} does not exist")
  endif()
  string(REPLACE ";" "," after "${ARG_AFTER}")
  set_property(GLOBAL APPEND PROPERTY ORVANE_STARTUP_CALLS
               "${folder}|${function}|${ARG_HEADER}|${after}")
endfunction()

# Splits one entry of ORVANE_STARTUP_CALLS into <prefix>_folder, _function, _header, _after.
macro(orvane_startup_entry entry prefix)
  string(REPLACE "|" ";" ${prefix}_parts "${entry}")
  list(GET ${prefix}_parts 0 ${prefix}_folder)
  list(GET ${prefix}_parts 1 ${prefix}_function)
  list(GET ${prefix}_parts 2 ${prefix}_header)
  list(LENGTH ${prefix}_parts ${prefix}_count)
  set(${prefix}_after "")
  if(${prefix}_count GREATER 3)
    list(GET ${prefix}_parts 3 ${prefix}_after)
    string(REPLACE "," ";" ${prefix}_after "${${prefix}_after}")
  endif()
endmacro()

# The entries (ARGN) in the order they run: each as early as the declarations' order lets it,
# once everything its AFTER names has run.
function(orvane_startup_order out)
  set(names)
  foreach(entry IN LISTS ARGN)
    orvane_startup_entry("${entry}" e)
    if(e_function IN_LIST names)
      message(FATAL_ERROR "orvane_startup: ${e_function} is declared twice (again in "
                          "app/${e_folder})")
    endif()
    list(APPEND names ${e_function})
  endforeach()
  foreach(entry IN LISTS ARGN)
    orvane_startup_entry("${entry}" e)
    foreach(before IN LISTS e_after)
      if(NOT before IN_LIST names)
        message(FATAL_ERROR "orvane_startup(${e_function}) in app/${e_folder}: AFTER names "
                            "${before}, which no library declares")
      endif()
    endforeach()
  endforeach()
  set(pending ${ARGN})
  set(ran)
  set(ordered)
  while(pending)
    set(picked "")
    foreach(entry IN LISTS pending)
      orvane_startup_entry("${entry}" e)
      set(ready TRUE)
      foreach(before IN LISTS e_after)
        if(NOT before IN_LIST ran)
          set(ready FALSE)
        endif()
      endforeach()
      if(ready)
        set(picked "${entry}")
        break()
      endif()
    endforeach()
    if(picked STREQUAL "")
      set(waiting)
      foreach(entry IN LISTS pending)
        orvane_startup_entry("${entry}" e)
        list(APPEND waiting "${e_function} (after ${e_after})")
      endforeach()
      string(REPLACE ";" ", " waiting "${waiting}")
      message(FATAL_ERROR "orvane_startup: these wait for each other: ${waiting}")
    endif()
    list(REMOVE_ITEM pending "${picked}")
    list(APPEND ordered "${picked}")
    orvane_startup_entry("${picked}" e)
    list(APPEND ran ${e_function})
  endwhile()
  set(${out} "${ordered}" PARENT_SCOPE)
endfunction()

# Writes the start-up source at `output`: registerLibraryServices() (app/shell/program/
# LibraryStartup.h) calling the declared functions (ARGN, entries of ORVANE_STARTUP_CALLS) in
# their order. The file is rewritten only when its text changes.
function(orvane_write_startup_source output)
  orvane_startup_order(ordered ${ARGN})
  set(includes)
  set(calls)
  set(last_folder "")
  foreach(entry IN LISTS ordered)
    orvane_startup_entry("${entry}" e)
    list(APPEND includes "#include \"app/${e_folder}/${e_header}\"")
    if(NOT e_folder STREQUAL last_folder)
      string(APPEND calls "    // app/${e_folder}\n")
      set(last_folder ${e_folder})
    endif()
    string(APPEND calls "    ${e_function}();\n")
  endforeach()
  list(REMOVE_DUPLICATES includes)
  list(JOIN includes "\n" includes)
  set(text "// Written by the build (cmake/Startup.cmake) from the libraries' orvane_startup lines, in
// the order of app/LAYERS. Edit those lines, not this file.

#include \"app/shell/program/LibraryStartup.h\"

${includes}

namespace orv {

void registerLibraryServices() {
${calls}}

}  // namespace orv
")
  file(WRITE ${output}.new "${text}")
  file(COPY_FILE ${output}.new ${output} ONLY_IF_DIFFERENT)
  file(REMOVE ${output}.new)
endfunction()

# The start-up source from every declaration made so far (call it after the libraries are added).
function(orvane_startup_source output)
  get_property(calls GLOBAL PROPERTY ORVANE_STARTUP_CALLS)
  orvane_write_startup_source(${output} ${calls})
endfunction()
