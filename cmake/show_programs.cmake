# Runs the programs for a person to read:
#   cmake -DENCODING=CP932|UTF-8 -DPROGRAM_LIST=<suite_programs.txt> -P show_programs.cmake -- [launcher...]
# Each program's output appears under its own heading, decoded from CP932
# with iconv so that it reads correctly on a UTF-8 terminal. A program that
# fails (non-zero exit status, signal) is reported, and makes this fail.

cmake_policy(VERSION 3.25)

# After "--": the launcher that runs each program, if any (an emulator, say).
include(${CMAKE_CURRENT_LIST_DIR}/ScriptArguments.cmake)
suite_script_arguments(launcher)

if(ENCODING STREQUAL "UTF-8")
  set(decode)
else()
  set(decode COMMAND iconv -f ${ENCODING} -t UTF-8)
endif()

set(failed)
# The list is UTF-8, and paths may hold any character but a tab or a line
# feed: without ENCODING, file(STRINGS) would cut a line at the first byte
# above 127, so a folder with a Japanese name would break every path.
file(STRINGS "${PROGRAM_LIST}" entries ENCODING UTF-8)
foreach(entry IN LISTS entries)
  if(NOT entry MATCHES "^([^\t]+)\t(.+)$")
    message(FATAL_ERROR "${PROGRAM_LIST}: not \"<folder>/<name><tab><executable>\": ${entry}")
  endif()
  set(program "${CMAKE_MATCH_1}")
  set(path "${CMAKE_MATCH_2}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "\n=== ${program} ===")
  execute_process(COMMAND ${launcher} "${path}" ${decode} RESULTS_VARIABLE statuses)
  list(GET statuses 0 status)
  if(NOT status STREQUAL "0")
    message(SEND_ERROR "${program} failed: '${status}' (exit status 0 expected)")
    list(APPEND failed ${program})
  elseif(NOT statuses MATCHES "^0(;0)*$")
    message(SEND_ERROR "The output of ${program} could not be decoded from ${ENCODING}")
    list(APPEND failed ${program})
  endif()
endforeach()

if(failed)
  list(JOIN failed ", " failed)
  message(FATAL_ERROR "These programs failed: ${failed}")
endif()
