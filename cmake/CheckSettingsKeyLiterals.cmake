# Settings keys are spelled by the settings layer (app/core/settings) and the app-wide store
# (app/core/foundation/prefs) only; everywhere else a key reaches a store through its declaration
# (SettingsKey<T>) or a named constant of the store. Fails, naming file and call, when a file
# outside those two folders that reaches a store (it includes a store or settings header) passes
# a text literal as the key of a store call. Tests are left out: they spell stored names on
# purpose, to check the stored forms independently.
#
#   cmake -DROOT=<source root> -P CheckSettingsKeyLiterals.cmake

if(NOT ROOT)
  message(FATAL_ERROR "CheckSettingsKeyLiterals: pass -DROOT=<source root>")
endif()

file(GLOB_RECURSE sources RELATIVE "${ROOT}"
     "${ROOT}/app/*.cpp" "${ROOT}/app/*.h" "${ROOT}/bench/*.cpp" "${ROOT}/bench/*.h"
     "${ROOT}/extensions/*.cpp" "${ROOT}/extensions/*.h" "${ROOT}/shared/*.cpp" "${ROOT}/shared/*.h")

# A word boundary, the store operations that take a key, and the key argument as a literal.
set(boundary "[^A-Za-z0-9_]")
set(space "[ \t\r\n]*")
set(getters "(objectForKey|boolForKey|integerForKey|doubleForKey|stringForKey|arrayForKey|dictionaryForKey|dataForKey|removeObjectForKey|valueForKey)")
set(setters "(setObject|setBool|setInteger|setDouble|setValueForKey)")
set(read_pattern "${boundary}${getters}\\(${space}\"[^\"]*\"")
set(write_pattern "${boundary}${setters}\\([^;]*,${space}\"[^\"]*\"${space}\\)")
set(reaches_store "#include \"(app/core/foundation/prefs/|app/core/settings/[A-Za-z]+\\.h|platform/foundation/UserDefaults\\.h|platform/foundation/UbiquitousKeyValueStore\\.h)")

set(found "")
foreach(source IN LISTS sources)
  if(source MATCHES "^app/core/settings/[^/]+$" OR source MATCHES "^app/core/foundation/prefs/"
     OR source MATCHES "_test\\.cpp$" OR source MATCHES "/testing/")
    continue()
  endif()
  file(READ "${ROOT}/${source}" text)
  if(NOT text MATCHES "${reaches_store}")
    continue()
  endif()
  # Comments may name keys freely.
  string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" text "${text}")
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
  string(REGEX MATCHALL "${read_pattern}" reads "${text}")
  string(REGEX MATCHALL "${write_pattern}" writes "${text}")
  foreach(call IN LISTS reads writes)
    string(REGEX REPLACE "^${boundary}" "" call "${call}")
    string(REGEX REPLACE "[\r\n]+" " " call "${call}")
    list(APPEND found "  ${source}: ${call}")
  endforeach()
endforeach()

if(found)
  list(JOIN found "\n" report)
  message(FATAL_ERROR "Settings keys spelled outside the settings layer; use the key's "
                      "declaration instead:\n${report}")
endif()
message(STATUS "No settings key spelled outside the settings layer and the store")
