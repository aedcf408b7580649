# Running the programs of a Windows cross build here, under Wine.
#
# The output tests, the unit tests (and their discovery in the build) and
# the "show" target run each .exe through CMAKE_CROSSCOMPILING_EMULATOR.
# Unless one is given, that is Wine, started by wine_run.sh (which keeps
# Wine's background processes off the programs' stderr, and avoids a rare
# start-up failure of Debian's Wine), with the environment:
#   - WINEPREFIX, Wine's C: drive and registry, and TMPDIR, where its server
#     keeps its socket: both inside the build tree, so that Wine touches
#     nothing outside it;
#   - WINEDEBUG=-all: no Wine diagnostics on stderr, which the output test
#     requires to be empty (nor the hint of Debian's wine command that the
#     32-bit wine32 is missing);
#   - WINEDLLOVERRIDES: no offer to install Mono and Gecko into a new prefix
#     (a dialog where there is a display), and no menu entries written into
#     the home directory.
# The target wine_prefix creates the prefix before anything else runs under
# Wine. That takes seconds, longer than a unit test's discovery in the build
# waits, and would otherwise fall to whichever program ran first.

set(SUITE_WINE_DIR "${CMAKE_BINARY_DIR}/wine")
set(suite_wine_env
  env
  "WINEPREFIX=${SUITE_WINE_DIR}/prefix"
  "TMPDIR=${SUITE_WINE_DIR}/tmp"
  WINEDEBUG=-all
  WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=)

if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  # On Debian the command wine (package wine) starts the loader of wine64.
  find_program(SUITE_WINE NAMES wine wine64 DOC "Wine, to run the Windows programs here")
  get_filename_component(suite_wine_bin "${SUITE_WINE}" DIRECTORY)
  find_program(SUITE_WINESERVER NAMES wineserver wineserver64 HINTS "${suite_wine_bin}"
    DOC "Wine's server")
  if(SUITE_WINE AND SUITE_WINESERVER)
    set(CMAKE_CROSSCOMPILING_EMULATOR
      ${suite_wine_env} sh "${CMAKE_CURRENT_LIST_DIR}/wine_run.sh" "${SUITE_WINE}" "${SUITE_WINESERVER}"
      CACHE STRING "Command that runs a Windows program here")
  endif()
endif()

if(BUILD_TESTING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(FATAL_ERROR
    "The tests of a Windows build run the programs under Wine (Debian: wine "
    "wine64), which was not found; install it, set CMAKE_CROSSCOMPILING_EMULATOR, "
    "or configure with -DBUILD_TESTING=OFF.")
endif()

if(SUITE_WINE AND "WINEPREFIX=${SUITE_WINE_DIR}/prefix" IN_LIST CMAKE_CROSSCOMPILING_EMULATOR)
  add_custom_command(OUTPUT "${SUITE_WINE_DIR}/prefix.stamp"
    COMMAND ${CMAKE_COMMAND} -DWINE_DIR=${SUITE_WINE_DIR}
            -P ${CMAKE_CURRENT_LIST_DIR}/wine_prefix.cmake
            -- ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot --init
    COMMENT "Creating the Wine prefix in ${SUITE_WINE_DIR}"
    VERBATIM)
  add_custom_target(wine_prefix DEPENDS "${SUITE_WINE_DIR}/prefix.stamp")
endif()
