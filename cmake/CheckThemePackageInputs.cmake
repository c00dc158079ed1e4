# Fails unless every target of TARGETS (names joined by commas) is built
# together with the theme packages. The build tool lists the source files a
# target is built from, through every step it depends on; packing a theme
# reads the property lists of its folder (resources/themes/theme_N/*.plist),
# so each of them must be among the target's inputs. A tree built whole always
# has the packages, so only the build graph shows whether building one target
# alone would leave them out.
#
#   cmake -DNINJA=<ninja> -DBUILD_DIR=<build folder> -DTHEMES_DIR=<theme sources>
#         -DTARGETS=<target>,<target>... -P CheckThemePackageInputs.cmake

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/NinjaInputs.cmake)

orvane_require_arguments(CheckThemePackageInputs NINJA BUILD_DIR THEMES_DIR TARGETS)
string(REPLACE "," ";" targets "${TARGETS}")

file(GLOB sources ${THEMES_DIR}/theme_*/*.plist)
if(NOT sources)
  message(FATAL_ERROR "CheckThemePackageInputs: no theme sources in ${THEMES_DIR}")
endif()

set(missing)
foreach(target IN LISTS targets)
  orvane_ninja_inputs(${target} inputs)
  foreach(source IN LISTS sources)
    if(NOT source IN_LIST inputs)
      file(RELATIVE_PATH shown ${THEMES_DIR} ${source})
      list(APPEND missing "${target}: ${shown}")
    endif()
  endforeach()
endforeach()
if(missing)
  list(JOIN missing "\n  " text)
  message(FATAL_ERROR "Built alone, these targets would not pack their themes from:\n  ${text}")
endif()
list(LENGTH sources count)
message(STATUS "The ${count} theme sources are packed for: ${targets}")
