# Creates the Wine prefix of the build tree:
#   cmake -DWINE_DIR=<dir> -P wine_prefix.cmake -- <command that runs wineboot>
#
# Wine's messages about the new prefix are kept, and shown only if making
# it fails; <dir>/prefix.stamp marks a prefix that is ready.

cmake_policy(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/ScriptArguments.cmake)
suite_script_arguments(command)
if(NOT command OR NOT WINE_DIR)
  message(FATAL_ERROR "usage: cmake -DWINE_DIR=dir -P wine_prefix.cmake -- command...")
endif()

file(MAKE_DIRECTORY "${WINE_DIR}/tmp")
execute_process(COMMAND ${command}
  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Wine could not create its prefix in ${WINE_DIR} ('${status}'):\n${output}")
endif()
file(TOUCH "${WINE_DIR}/prefix.stamp")
