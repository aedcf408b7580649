# Output test of one program:
#   cmake -DEXPECTED=<name.output> -DENCODING=CP932|UTF-8 -DWORK_DIR=<dir>
#         [-DLINE_END=LF|CRLF] -P check_output.cmake -- <command that runs the program>
#
# The expected text is UTF-8. It is converted to the output encoding with
# iconv, independently of the compiler, so a program built with the wrong
# execution charset fails here. With LINE_END=CRLF (a Windows program's
# stdout in text mode) each line feed is expected as CR LF, and a CR nowhere
# else. The program must write exactly those bytes,
# to a file and to a pipe alike, write nothing to stderr and exit with 0.
# With its standard output closed, or on a full device, it must still end
# normally rather than crash.

cmake_policy(VERSION 3.25)

# The command is everything after "--".
include(${CMAKE_CURRENT_LIST_DIR}/ScriptArguments.cmake)
suite_script_arguments(command)
# SUITE_TEST_LAUNCHER in the environment, a list: a command every run of the program goes through
# (the memcheck tests run the default build's programs under valgrind so).
set(launched FALSE)
if(NOT "$ENV{SUITE_TEST_LAUNCHER}" STREQUAL "")
  set(command $ENV{SUITE_TEST_LAUNCHER} ${command})
  set(launched TRUE)
endif()
if(NOT command OR NOT EXISTS "${EXPECTED}" OR NOT WORK_DIR
   OR (DEFINED LINE_END AND NOT LINE_END MATCHES "^(LF|CRLF)$"))
  message(FATAL_ERROR "usage: cmake -DEXPECTED=file -DENCODING=enc -DWORK_DIR=dir [-DLINE_END=LF|CRLF] -P check_output.cmake -- command...")
endif()
file(MAKE_DIRECTORY "${WORK_DIR}")

# The bytes the program must write.
file(READ "${EXPECTED}" expected_text)
if(LINE_END STREQUAL "CRLF")
  string(REPLACE "\n" "\r\n" expected_text "${expected_text}")
endif()
file(WRITE "${WORK_DIR}/expected.utf8" "${expected_text}")
if(ENCODING STREQUAL "UTF-8")
  file(COPY_FILE "${WORK_DIR}/expected.utf8" "${WORK_DIR}/expected.bin")
else()
  execute_process(COMMAND iconv -f UTF-8 -t ${ENCODING} "${WORK_DIR}/expected.utf8"
    OUTPUT_FILE "${WORK_DIR}/expected.bin" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "iconv could not convert ${EXPECTED} to ${ENCODING}")
  endif()
endif()
file(READ "${WORK_DIR}/expected.bin" expected_hex HEX)

# Lines of a text, as a CMake list, with carriage returns made visible.
function(split_lines text out)
  string(REPLACE "\r" "<CR>" text "${text}")
  string(REPLACE ";" "\\;" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Compares what one run wrote (as hex) with the expected bytes; on a
# difference, shows the first differing line, decoded.
function(check_bytes how actual_hex actual_file)
  if(actual_hex STREQUAL expected_hex)
    return()
  endif()
  # Decoded for display. file(READ) and OUTPUT_VARIABLE both drop the CR of
  # a CR LF, so tr first turns each CR into a byte that stays, SOH, and that
  # becomes the visible "<CR>".
  if(ENCODING STREQUAL "UTF-8")
    set(decode)
  else()
    set(decode COMMAND iconv -c -f ${ENCODING} -t UTF-8)
  endif()
  execute_process(${decode} COMMAND tr "\\r" "\\001"
    INPUT_FILE "${actual_file}" OUTPUT_FILE "${actual_file}.utf8" ERROR_QUIET)
  file(READ "${actual_file}.utf8" actual_text)
  string(ASCII 1 soh)
  string(REPLACE "${soh}" "<CR>" actual_text "${actual_text}")
  split_lines("${expected_text}" want)
  split_lines("${actual_text}" got)
  list(LENGTH want want_count)
  list(LENGTH got got_count)
  set(line 0)
  while(line LESS want_count OR line LESS got_count)
    set(w "<no line>")
    set(g "<no line>")
    if(line LESS want_count)
      list(GET want ${line} w)
    endif()
    if(line LESS got_count)
      list(GET got ${line} g)
    endif()
    if(NOT w STREQUAL g)
      break()
    endif()
    math(EXPR line "${line} + 1")
  endwhile()
  math(EXPR shown "${line} + 1")
  string(LENGTH "${expected_hex}" want_len)
  string(LENGTH "${actual_hex}" got_len)
  math(EXPR want_len "${want_len} / 2")
  math(EXPR got_len "${got_len} / 2")
  message(SEND_ERROR
    "Output ${how} differs from ${EXPECTED} (${want_len} bytes expected, ${got_len} written).\n"
    "First difference in line ${shown}:\n"
    "  expected: ${w}\n"
    "  written:  ${g}\n"
    "(the written bytes were decoded from ${ENCODING} for display; they are in ${actual_file})")
endfunction()

function(check_status how status)
  if(NOT "${status}" STREQUAL "0")
    message(SEND_ERROR "The program ended with '${status}' ${how}, not with exit status 0.")
  endif()
endfunction()

# 1. Standard output to a file.
execute_process(COMMAND ${command}
  OUTPUT_FILE "${WORK_DIR}/stdout.bin" ERROR_VARIABLE stderr RESULT_VARIABLE status)
check_status("writing to a file" "${status}")
if(NOT stderr STREQUAL "")
  message(SEND_ERROR "The program wrote to stderr:\n${stderr}")
endif()
file(READ "${WORK_DIR}/stdout.bin" actual_hex HEX)
check_bytes("to a file" "${actual_hex}" "${WORK_DIR}/stdout.bin")

# 2. Standard output to a pipe, into cat, which writes the file. (Reading it
#    with OUTPUT_VARIABLE would not do: that drops the CR of every CR LF and
#    every NUL byte.) Under a launcher the program takes the same path as
#    into a file (neither is a terminal), so the launcher's checks skip it;
#    the plain output tests make it.
if(NOT launched)
  execute_process(COMMAND ${command} COMMAND cat
    OUTPUT_FILE "${WORK_DIR}/piped.bin" ERROR_QUIET RESULTS_VARIABLE statuses)
  list(GET statuses 0 status)
  check_status("writing to a pipe" "${status}")
  list(GET statuses 1 status)
  if(NOT status STREQUAL "0")
    message(SEND_ERROR "cat, which reads the program's output from a pipe, failed: '${status}'")
  endif()
  file(READ "${WORK_DIR}/piped.bin" piped_hex HEX)
  check_bytes("to a pipe" "${piped_hex}" "${WORK_DIR}/piped.bin")
endif()

# 3. Output that cannot be delivered must not crash the program. Under a
#    launcher the full device's run takes the program's path of a failed
#    write, as a closed output's does, so the launcher's checks make that one.
if(EXISTS /dev/full)
  execute_process(COMMAND ${command}
    OUTPUT_FILE /dev/full ERROR_QUIET RESULT_VARIABLE status)
  check_status("with standard output on /dev/full" "${status}")
endif()
find_program(SH sh)
if(SH AND NOT launched)
  execute_process(COMMAND ${SH} -c "exec \"$@\" >&-" sh ${command}
    ERROR_QUIET RESULT_VARIABLE status)
  check_status("with standard output closed" "${status}")
endif()
