# Runs the programs for a person to read:
#   cmake -DENCODING=CP932|UTF-8 -P show_programs.cmake -- [launcher...] -- <folder/name> <path> ...
# Each program's output appears under its own heading, decoded from CP932
# with iconv so that it reads correctly on a UTF-8 terminal. A program that
# fails (non-zero exit status, signal) is reported, and makes this fail.

cmake_policy(VERSION 3.25)

# After the first "--": the launcher, if any, then "--" and the programs.
set(launcher)
set(pairs)
set(seen_separator FALSE)
set(i 0)
while(i LESS CMAKE_ARGC)
  math(EXPR i "${i} + 1")
  if(CMAKE_ARGV${i} STREQUAL "--")
    math(EXPR i "${i} + 1")
    break()
  endif()
endwhile()
while(i LESS CMAKE_ARGC)
  if(seen_separator)
    list(APPEND pairs "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(seen_separator TRUE)
  else()
    list(APPEND launcher "${CMAKE_ARGV${i}}")
  endif()
  math(EXPR i "${i} + 1")
endwhile()

if(ENCODING STREQUAL "UTF-8")
  set(decode)
else()
  set(decode COMMAND iconv -f ${ENCODING} -t UTF-8)
endif()

set(failed)
list(LENGTH pairs count)
set(i 0)
while(i LESS count)
  list(GET pairs ${i} program)
  math(EXPR i "${i} + 1")
  list(GET pairs ${i} path)
  math(EXPR i "${i} + 1")

  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "\n=== ${program} ===")
  execute_process(COMMAND ${launcher} ${path} ${decode} RESULTS_VARIABLE statuses)
  list(GET statuses 0 status)
  if(NOT status STREQUAL "0")
    message(SEND_ERROR "${program} failed: '${status}' (exit status 0 expected)")
    list(APPEND failed ${program})
  elseif(NOT statuses MATCHES "^0(;0)*$")
    message(SEND_ERROR "The output of ${program} could not be decoded from ${ENCODING}")
    list(APPEND failed ${program})
  endif()
endwhile()

if(failed)
  list(JOIN failed ", " failed)
  message(FATAL_ERROR "These programs failed: ${failed}")
endif()
