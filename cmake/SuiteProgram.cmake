# suite_program(<name>) adds one program of the suite from <name>.cpp in the
# calling folder, with its output test against <name>.output (the expected
# text, kept readable as UTF-8). Where <name>_test.cpp stands beside it, its
# unit tests are built and registered too.

set(SUITE_CHECK_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/check_output.cmake")
set(SUITE_SHOW_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/show_programs.cmake")

# A cross build runs its programs through CMAKE_CROSSCOMPILING_EMULATOR:
# Windows programs under Wine, set up in SuiteWine.cmake. Its unit tests
# need GoogleTest built for the target (SuiteCrossGTest.cmake).
if(CMAKE_CROSSCOMPILING AND WIN32 AND NOT CMAKE_HOST_WIN32)
  include(SuiteWine)
endif()
if(CMAKE_CROSSCOMPILING AND BUILD_TESTING)
  include(SuiteCrossGTest)
endif()

# A Windows program writing "\n" to stdout in text mode writes CR LF.
if(WIN32)
  set(SUITE_LINE_END CRLF)
else()
  set(SUITE_LINE_END LF)
endif()

# The unit tests share one precompiled GoogleTest header, made once: parsing
# gtest.h is most of what building a unit test costs.
function(suite_add_unit_test_pch)
  if(TARGET suite_unit_test_pch)
    return()
  endif()
  set(source "${CMAKE_BINARY_DIR}/unit_test_pch.cpp")
  file(WRITE "${source}" "// The precompiled header of the unit tests is made with this file.\n")
  add_library(suite_unit_test_pch OBJECT "${source}")
  target_link_libraries(suite_unit_test_pch PRIVATE suite_options GTest::gtest)
  target_precompile_headers(suite_unit_test_pch PRIVATE <gtest/gtest.h>)
endfunction()

function(suite_program name)
  add_executable(${name} ${name}.cpp)
  target_link_libraries(${name} PRIVATE suite_options)
  suite_make_standalone(${name})
  if(SUITE_LINT)
    set_property(TARGET ${name} PROPERTY CXX_CLANG_TIDY ${SUITE_CLANG_TIDY_COMMAND})
    set_property(TARGET ${name} PROPERTY CXX_CPPCHECK ${SUITE_CPPCHECK_COMMAND})
  endif()
  if(TARGET wine_prefix)
    add_dependencies(${name} wine_prefix)
  endif()
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  set_property(GLOBAL APPEND PROPERTY SUITE_PROGRAMS "${folder}/${name}")

  if(NOT BUILD_TESTING)
    return()
  endif()

  add_test(NAME output.${name}
    COMMAND ${CMAKE_COMMAND}
      -DEXPECTED=${CMAKE_CURRENT_SOURCE_DIR}/${name}.output
      -DENCODING=${SUITE_OUTPUT_ENCODING}
      -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/${name}.check
      -DLINE_END=${SUITE_LINE_END}
      -P ${SUITE_CHECK_SCRIPT} --
      ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${name}>)
  set_tests_properties(output.${name} PROPERTIES LABELS output)

  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${name}_test.cpp)
    suite_add_unit_test_pch()
    add_executable(${name}_test ${name}_test.cpp)
    target_link_libraries(${name}_test PRIVATE suite_options GTest::gtest_main)
    target_precompile_headers(${name}_test REUSE_FROM suite_unit_test_pch)
    target_include_directories(${name}_test PRIVATE ${PROJECT_SOURCE_DIR}/test_support)
    if(CMAKE_CROSSCOMPILING_EMULATOR)
      # Under an emulator (Wine) every start of a program costs about a fifth of a second of CPU
      # time, so the executable runs once, all its tests in one CTest test, and is not run at build
      # time to list them. CTest puts the emulator before a target's executable.
      add_test(NAME ${name}.unit COMMAND ${name}_test)
      set_tests_properties(${name}.unit PROPERTIES LABELS unit)
    else()
      gtest_discover_tests(${name}_test TEST_PREFIX "${name}." PROPERTIES LABELS unit)
    endif()
  endif()
endfunction()

# Called once, after every folder has been added. It writes the program list:
# suite_programs.txt in the build folder (suite_programs-<config>.txt with a
# multi-config generator), a line for each program, "<folder>/<name>", a tab
# and the path of its executable, for whatever runs the whole suite
# (bench/startup.sh, CI). And it adds the target "show", which builds every
# program and runs them one after another, each under a heading, with its
# output decoded for a UTF-8 terminal.
function(suite_finish)
  get_property(programs GLOBAL PROPERTY SUITE_PROGRAMS)
  set(lines "")
  set(targets)
  foreach(program IN LISTS programs)
    get_filename_component(name "${program}" NAME)
    string(APPEND lines "${program}\t$<TARGET_FILE:${name}>\n")
    list(APPEND targets ${name})
  endforeach()
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config)
    set(list_file "${CMAKE_BINARY_DIR}/suite_programs-$<CONFIG>.txt")
  else()
    set(list_file "${CMAKE_BINARY_DIR}/suite_programs.txt")
  endif()
  file(GENERATE OUTPUT "${list_file}" CONTENT "${lines}")

  add_custom_target(show
    COMMAND ${CMAKE_COMMAND} -DENCODING=${SUITE_OUTPUT_ENCODING} -DPROGRAM_LIST=${list_file}
            -P ${SUITE_SHOW_SCRIPT} -- ${CMAKE_CROSSCOMPILING_EMULATOR}
    USES_TERMINAL
    VERBATIM)
  add_dependencies(show ${targets})
  if(TARGET wine_prefix)
    add_dependencies(show wine_prefix)
  endif()
endfunction()
