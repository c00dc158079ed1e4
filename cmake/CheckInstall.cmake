# Installs the build into a fresh prefix, then starts the installed program away from the
# source tree with nothing pointing at its bundle: it must find the bundle beside itself
# (PREFIX/share/orvane), unpack the default theme from it and keep its data in the user's data
# folder ($XDG_DATA_HOME/orvane), not in the working folder.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -P CheckInstall.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/run ${WORK_DIR}/home)
set(prefix ${WORK_DIR}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE error)
if(status)
  message(FATAL_ERROR "cmake --install failed: ${error}")
endif()
foreach(installed bin/orvane share/orvane/Info.plist share/orvane/theme_0.zip
                  share/orvane/en.lproj/Localizable.strings share/applications/orvane.desktop
                  share/icons/hicolor/scalable/apps/orvane.svg
                  bin/orvane-today share/orvane/extensions/today/Info.plist
                  share/orvane/extensions/today/en.lproj/Localizable.strings)
  if(NOT EXISTS ${prefix}/${installed} OR IS_SYMLINK ${prefix}/${installed})
    message(FATAL_ERROR "not installed as a file: ${installed}")
  endif()
endforeach()
foreach(left_out CMakeLists.txt README.md themes)
  if(EXISTS ${prefix}/share/orvane/${left_out})
    message(FATAL_ERROR "installed though it is not part of the bundle: ${left_out}")
  endif()
endforeach()

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=ORVANE_RESOURCES --unset=ORVANE_HOME
          --unset=DISPLAY --unset=WAYLAND_DISPLAY XDG_DATA_HOME=${WORK_DIR}/xdg
          HOME=${WORK_DIR}/home
          ${prefix}/bin/orvane --snapshot ${WORK_DIR}/launch.png
  WORKING_DIRECTORY ${WORK_DIR}/run
  INPUT_FILE /dev/null
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE error)
if(status)
  message(FATAL_ERROR "the installed program failed (${status}): ${output} ${error}")
endif()
if(NOT output MATCHES "data folder ${WORK_DIR}/xdg/orvane")
  message(FATAL_ERROR "the installed program did not use the user's data folder: ${output}")
endif()
if(NOT EXISTS ${WORK_DIR}/xdg/orvane/Documents/.themes/theme_0/Colors.plist)
  message(FATAL_ERROR "the default theme was not unpacked from the installed bundle")
endif()
if(NOT EXISTS ${WORK_DIR}/launch.png)
  message(FATAL_ERROR "no launch picture")
endif()
if(EXISTS ${WORK_DIR}/run/orvane-data)
  message(FATAL_ERROR "the installed program kept its data in the working folder")
endif()

# The installed Today extension finds its bundle beside it and the application's data folder.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=ORVANE_RESOURCES --unset=ORVANE_HOME
          --unset=ORVANE_EXTENSION_RESOURCES --unset=DISPLAY --unset=WAYLAND_DISPLAY
          XDG_DATA_HOME=${WORK_DIR}/xdg HOME=${WORK_DIR}/home
          ${prefix}/bin/orvane-today --snapshot ${WORK_DIR}/today.png
  WORKING_DIRECTORY ${WORK_DIR}/run
  INPUT_FILE /dev/null
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE error)
if(status)
  message(FATAL_ERROR "the installed extension failed (${status}): ${output} ${error}")
endif()
if(NOT output MATCHES "data folder ${WORK_DIR}/xdg/orvane")
  message(FATAL_ERROR "the installed extension did not use the application's data folder: ${output}")
endif()
if(NOT EXISTS ${WORK_DIR}/today.png)
  message(FATAL_ERROR "no picture of the installed extension")
endif()
# The desktop entry hands the links of every scheme the bundle declares to the program.
file(READ ${prefix}/share/applications/orvane.desktop entry)
if(NOT entry MATCHES "\nExec=orvane --open-url %u\n")
  message(FATAL_ERROR "the desktop entry does not hand its links to --open-url: ${entry}")
endif()
file(READ ${prefix}/share/orvane/Info.plist info)
foreach(key SALTEDGE_CUSTOM_URL_SCHEME SALTEDGE_PARTNERS_CUSTOM_URL_SCHEME PLAID_CUSTOM_URL_SCHEME)
  if(NOT info MATCHES "<key>${key}</key>[ \t\r\n]*<string>([^<]+)</string>")
    message(FATAL_ERROR "the bundle declares no ${key}")
  endif()
  set(scheme ${CMAKE_MATCH_1})
  if(NOT entry MATCHES "\nMimeType=([^\n]*;)?x-scheme-handler/${scheme};")
    message(FATAL_ERROR "the desktop entry does not take ${scheme} links: ${entry}")
  endif()
endforeach()
# The Link page in the desktop's browser talks to the program by its "plaidlink" links.
if(NOT info MATCHES "<string>plaidlink</string>")
  message(FATAL_ERROR "the bundle declares no plaidlink scheme")
endif()
if(NOT entry MATCHES "\nMimeType=([^\n]*;)?x-scheme-handler/plaidlink;")
  message(FATAL_ERROR "the desktop entry does not take plaidlink links: ${entry}")
endif()
