# The tour: every program traced under gdb (tour/tracer/), then static pages
# made from the sources, their expected outputs and the traces (tour/pages/).
# Target "tour" (not part of ALL) writes build/<preset>/tour/index.html;
# CTest tests labelled "tour" check the tracer, the pages and the checks below.
#
# It needs gdb, clang++ (whose AST shows every compiler-generated special
# member), a Python 3 with Pygments, an x86-64 machine (the tracer reads its
# registers) and an unoptimised debug build. The page tests also need
# Selenium for that Python, Chromium and chromedriver; recording memcheck's
# answers again for tour.memcheck (target tour_memcheck_record) needs
# valgrind. Configuring prints one line per part, with the Debian package
# that provides it. Without a tracer part the tour is left out; without a
# page-test part only the page tests are, without valgrind only that target;
# nothing else changes.

set(SUITE_TOUR_PYTHON "" CACHE FILEPATH "Python 3 interpreter with Pygments (and Selenium for the page tests), for the tour")
set(SUITE_TOUR_GDB "" CACHE FILEPATH "gdb with Python, for the tour's tracer")
set(SUITE_TOUR_CLANG "" CACHE FILEPATH "clang++, whose AST the tour's tracer reads")
set(SUITE_TOUR_VALGRIND "" CACHE FILEPATH "valgrind, whose memcheck's answers the tour's tracer is checked against")
set(SUITE_CHROMIUM "" CACHE FILEPATH "Chromium, for the tour's page tests")
set(SUITE_CHROMEDRIVER "" CACHE FILEPATH "chromedriver matching SUITE_CHROMIUM, for the tour's page tests")
set(SUITE_AXE "" CACHE FILEPATH "axe-core's axe.min.js, for the tour's page tests (else tour/node_modules)")
set(SUITE_EDITOR "" CACHE PATH "the workbench's editor, ace-builds' src-min-noconflict (else tour/node_modules)")

# One line for one part the tour needs. <found> is what was found (empty if
# nothing); otherwise "<name> (<how>)" is appended to the caller's list
# <missing_list>.
function(suite_tour_part missing_list heading name package found how)
  set(what "${name}")
  if(package)
    string(APPEND what " (Debian ${package})")
  endif()
  if(found)
    message(STATUS "${heading}: ${what}: ${found}")
  else()
    message(STATUS "${heading}: ${what}: MISSING, ${how}")
    set(${missing_list} ${${missing_list}} "${name} (${how})" PARENT_SCOPE)
  endif()
endfunction()

# <out> is the program given as <setting> or else the first of <names> on PATH,
# and empty if that does not exist; <how> says how to get one.
function(suite_tour_program out how setting package)
  set(names ${ARGN})
  list(GET names 0 name)
  if(${setting})
    set(program "${${setting}}")
    set(fix "${program} does not exist: set ${setting} to a ${name}")
  else()
    find_program(${setting}_FOUND NAMES ${names})
    set(program "${${setting}_FOUND}")
    set(fix "install ${package}, or set ${setting}")
  endif()
  if(NOT program OR NOT EXISTS "${program}" OR IS_DIRECTORY "${program}")
    set(program "")
  endif()
  set(${out} "${program}" PARENT_SCOPE)
  set(${how} "${fix}" PARENT_SCOPE)
endfunction()

# "found" where the tour's Python has a module (modules: those it was seen to import), else empty.
function(suite_tour_python_module out module modules)
  set(found "")
  if(module IN_LIST modules)
    set(found found)
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# A path the tour takes from npm (tour/package.json): the one a cache variable names, else its place
# in tour/node_modules; empty where it is not there (a folder: where it lacks the file it must hold).
function(suite_tour_npm_path out setting default)
  set(path "${PROJECT_SOURCE_DIR}/tour/node_modules/${default}")
  if(setting)
    set(path "${setting}")
  endif()
  set(needed "${path}")
  if(ARGC GREATER 3)
    set(needed "${path}/${ARGV3}")
  endif()
  if(NOT EXISTS "${needed}")
    set(path "")
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

function(suite_tour)
  if(CMAKE_CROSSCOMPILING OR MSVC OR SUITE_SANITIZE OR SUITE_STANDALONE)
    message(STATUS "The tour is left out: it traces a native GCC or Clang build without "
      "SUITE_SANITIZE and SUITE_STANDALONE only.")
    return()
  endif()

  set(missing "")        # parts the tracer needs: without one, no tour at all
  set(pages_missing "")  # parts only the page tests need: without one, no tour.pages
  set(heading "Tour")
  set(pages_heading "Tour page tests")

  suite_tour_program(gdb how SUITE_TOUR_GDB gdb gdb)
  if(gdb)
    execute_process(COMMAND "${gdb}" -q -batch -nx -ex "python import gdb"
      RESULT_VARIABLE gdb_python OUTPUT_QUIET ERROR_QUIET)
    if(NOT gdb_python EQUAL 0)
      set(how "${gdb} has no Python: install gdb, or set SUITE_TOUR_GDB to one with Python")
      set(gdb "")
    endif()
  endif()
  suite_tour_part(missing "${heading}" "gdb with Python" gdb "${gdb}" "${how}")

  suite_tour_program(clang how SUITE_TOUR_CLANG clang clang++ clang++-14)
  suite_tour_part(missing "${heading}" "clang++" clang "${clang}" "${how}")

  set(check_missing "")   # what recording memcheck's answers again alone needs
  suite_tour_program(valgrind how SUITE_TOUR_VALGRIND valgrind valgrind)
  suite_tour_part(check_missing "Tour recording of memcheck's answers" "valgrind" valgrind "${valgrind}" "${how}")

  if(SUITE_TOUR_PYTHON)
    set(python "${SUITE_TOUR_PYTHON}")
  elseif(EXISTS /usr/bin/python3)
    set(python /usr/bin/python3)   # Debian's Python packages serve this one
  else()
    find_package(Python3 COMPONENTS Interpreter QUIET)
    set(python "${Python3_EXECUTABLE}")
  endif()
  # Which of the modules the tour and its tests import this Python has.
  set(modules "")
  if(SUITE_TOUR_PYTHON)
    set(how "${python} does not exist: set SUITE_TOUR_PYTHON to a Python 3")
  else()
    set(how "install python3, or set SUITE_TOUR_PYTHON")
  endif()
  if(python AND EXISTS "${python}")
    execute_process(COMMAND "${python}" -c [[
import importlib, sys
if sys.version_info[0] != 3:
    sys.exit(1)
for name in ("pygments", "selenium", "aiohttp"):
    try:
        importlib.import_module(name)
        print(name)
    except Exception:
        pass
]]
      RESULT_VARIABLE python_runs OUTPUT_VARIABLE modules ERROR_QUIET)
    if(python_runs EQUAL 0)
      string(REPLACE "\n" ";" modules "${modules}")
    else()
      set(how "${python} does not run as Python 3: set SUITE_TOUR_PYTHON")
      set(python "")
      set(modules "")
    endif()
  else()
    set(python "")
  endif()
  suite_tour_part(missing "${heading}" "Python 3" python3 "${python}" "${how}")
  if(python)
    suite_tour_python_module(has_pygments pygments "${modules}")
    suite_tour_part(missing "${heading}" "Pygments for ${python}" python3-pygments "${has_pygments}"
      "install python3-pygments, or set SUITE_TOUR_PYTHON to a Python that has it")
  endif()

  # The stages after the run, tested on recorded runs: Python alone, so among the default tests.
  if(python AND BUILD_TESTING)
    add_test(NAME tour.recorded COMMAND "${python}" -B "${PROJECT_SOURCE_DIR}/tour/tests/test_recorded.py")
    # What each module imports, read from the sources: the stages meet only in the trace, and no circle.
    add_test(NAME tour.imports COMMAND "${python}" -B "${PROJECT_SOURCE_DIR}/tour/tests/test_imports.py")
    # What the gdb side decides on plain data: prologues, the heap table, the two runs' protocol.
    add_test(NAME tour.gdb_side COMMAND "${python}" -B "${PROJECT_SOURCE_DIR}/tour/tests/test_gdb_side.py")
  endif()

  # gdb_trace.py reads the x86-64 registers (rbp, the argument registers).
  set(machine "")
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|x64)$" AND CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(machine "${CMAKE_SYSTEM_PROCESSOR}")
  endif()
  math(EXPR bits "${CMAKE_SIZEOF_VOID_P} * 8")
  suite_tour_part(missing "${heading}" "an x86-64 machine" "" "${machine}"
    "this build is for ${CMAKE_SYSTEM_PROCESSOR} (${bits}-bit), and the tracer reads x86-64 registers")

  # The tracer follows every line and object of -O0 code with debug information.
  set(build "")
  string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
  set(flags "${CMAKE_CXX_FLAGS}")
  if(build_type)
    string(APPEND flags " ${CMAKE_CXX_FLAGS_${build_type}}")
  endif()
  string(STRIP "${flags}" flags)
  separate_arguments(flag_list NATIVE_COMMAND "${flags}")
  set(optimising "")
  set(debug_info OFF)
  foreach(flag IN LISTS flag_list)
    if(flag MATCHES "^-O" AND NOT flag STREQUAL "-O0")
      list(APPEND optimising "${flag}")
    elseif(flag MATCHES "^-g" AND NOT flag STREQUAL "-g0")
      set(debug_info ON)
    endif()
  endforeach()
  list(JOIN optimising " " optimising)
  set(use_debug "configure with -DCMAKE_BUILD_TYPE=Debug (cmake --preset default)")
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config)
    set(how "${CMAKE_GENERATOR} picks the build type at build time: use a single-configuration generator and ${use_debug}")
  elseif(build_type AND NOT build_type STREQUAL "DEBUG")
    set(how "this build is ${CMAKE_BUILD_TYPE}: ${use_debug}")
  elseif(optimising)
    set(how "the flags '${flags}' optimise (${optimising}): drop those")
  elseif(NOT debug_info AND flags)
    set(how "the flags '${flags}' have no -g: ${use_debug}")
  elseif(NOT debug_info)
    set(how "there is no build type and no -g flag: ${use_debug}")
  elseif(build_type)
    set(build "${CMAKE_BUILD_TYPE}")
  else()
    set(build "no build type, flags '${flags}'")
  endif()
  suite_tour_part(missing "${heading}" "an unoptimised debug build" "" "${build}" "${how}")

  if(python)
    suite_tour_python_module(has_selenium selenium "${modules}")
    suite_tour_part(pages_missing "${pages_heading}" "Selenium for ${python}" python3-selenium "${has_selenium}"
      "install python3-selenium, or set SUITE_TOUR_PYTHON to a Python that has it")
  endif()
  suite_tour_program(chromium how SUITE_CHROMIUM chromium
    chromium chromium-browser google-chrome google-chrome-stable chrome)
  suite_tour_part(pages_missing "${pages_heading}" "Chromium" chromium "${chromium}" "${how}")
  suite_tour_program(chromedriver how SUITE_CHROMEDRIVER chromium-driver chromedriver)
  suite_tour_part(pages_missing "${pages_heading}" "chromedriver" chromium-driver "${chromedriver}" "${how}")
  # axe-core, which the page tests run in the pages, comes from npm, pinned in tour/package-lock.json.
  suite_tour_npm_path(axe "${SUITE_AXE}" axe-core/axe.min.js)
  suite_tour_part(pages_missing "${pages_heading}" "axe-core (npm, tour/package.json)" "" "${axe}"
    "run npm ci --prefix tour")

  # The workbench (tour/tour --serve) needs aiohttp, and its editor comes from npm like axe-core.
  set(workbench_missing "")
  suite_tour_python_module(has_aiohttp aiohttp "${modules}")
  suite_tour_part(workbench_missing "Tour workbench" "aiohttp for ${python}" python3-aiohttp "${has_aiohttp}"
    "install python3-aiohttp, or set SUITE_TOUR_PYTHON to a Python that has it")
  suite_tour_npm_path(editor "${SUITE_EDITOR}" ace-builds/src-min-noconflict ace.js)
  suite_tour_part(workbench_missing "Tour workbench" "its editor, ace-builds (npm, tour/package.json)" "" "${editor}"
    "run npm ci --prefix tour")

  if(missing)
    list(JOIN missing ", " missing)
    message(STATUS "The tour is left out (no target tour, no tour tests): it needs ${missing}.")
    return()
  endif()
  # The tour's tests, each tour/tests/test_<part>.py; the page tests need a browser. The page
  # test of every page runs in parts side by side (tour.pages.<part>: the parts page_parts.json names).
  set(tracer_tests tracer cxx_names programs configure japanese memcheck)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tour/tests/page_parts.json")
  file(READ "${PROJECT_SOURCE_DIR}/tour/tests/page_parts.json" parts_json)
  string(JSON part_count LENGTH "${parts_json}")
  math(EXPR last_part "${part_count} - 1")
  set(page_parts "")
  foreach(k RANGE ${last_part})
    string(JSON part MEMBER "${parts_json}" ${k})
    list(APPEND page_parts ${part})
  endforeach()
  list(SORT page_parts)
  list(TRANSFORM page_parts PREPEND "pages." OUTPUT_VARIABLE page_tests)
  list(APPEND page_tests compare memory_view long_page)
  list(TRANSFORM tracer_tests PREPEND "tour." OUTPUT_VARIABLE tracer_names)
  list(TRANSFORM page_tests PREPEND "tour." OUTPUT_VARIABLE page_names)
  list(JOIN tracer_names ", " tracer_names)
  list(JOIN page_names ", " page_names)
  if(NOT BUILD_TESTING)
    message(STATUS "The tour: target tour (no tour tests: BUILD_TESTING is off)")
  else()
    if(pages_missing)
      list(JOIN pages_missing ", " pages_missing)
      message(STATUS "The tour: target tour, tests ${tracer_names}; "
        "the page tests ${page_names} are left out: they need ${pages_missing}.")
    else()
      message(STATUS "The tour: target tour, tests ${tracer_names}, ${page_names}")
    endif()
    if(check_missing)
      list(JOIN check_missing ", " check_missing)
      message(STATUS "The tour: no target tour_memcheck_record (memcheck's answers recorded again for "
        "tour.memcheck): it needs ${check_missing}.")
    endif()
  endif()
  if(workbench_missing)
    list(JOIN workbench_missing ", " workbench_missing)
    message(STATUS "The tour's workbench: no target workbench and no test tour.workbench: it needs ${workbench_missing}.")
  elseif(BUILD_TESTING AND pages_missing)
    message(STATUS "The tour's workbench: target workbench; its test tour.workbench is left out with the page tests.")
  elseif(BUILD_TESTING)
    message(STATUS "The tour's workbench: target workbench, test tour.workbench")
  endif()

  set(root "${PROJECT_SOURCE_DIR}")
  set(tour_dir "${CMAKE_BINARY_DIR}/tour")
  # The tracer's modules (its package and the modules of tour/ both sides share) and the pages':
  # a new module in either package is picked up, so that none leaves a trace or a page stale.
  file(GLOB shared_modules CONFIGURE_DEPENDS "${root}/tour/*.py")
  list(REMOVE_ITEM shared_modules "${root}/tour/workbench.py" "${root}/tour/compiler.py")
  file(GLOB tracer CONFIGURE_DEPENDS "${root}/tour/tracer/*.py")
  list(APPEND tracer ${shared_modules})
  get_property(programs GLOBAL PROPERTY SUITE_PROGRAMS)

  # The standard headers the programs include, precompiled once, keep
  # clang's AST of each source to that source's own declarations. They lie
  # beside the pages' folder, not in it, and are made again when a header
  # they were made from changes (the depfile clang writes names them all).
  set(fixture_source "${root}/tour/tests/fixtures/misbehaves_traced.cpp")
  set(operators_source "${root}/tour/tests/fixtures/operators_traced.cpp")
  # the fixture programs' own too, which tour.programs traces with them
  file(GLOB program_fixture_sources CONFIGURE_DEPENDS "${root}/tour/tests/fixtures/programs/*.cpp")
  set(headers "")
  foreach(source IN LISTS programs fixture_source operators_source program_fixture_sources)
    if(NOT IS_ABSOLUTE "${source}")
      set(source "${root}/${source}.cpp")
    endif()
    file(STRINGS "${source}" includes REGEX "^#include <[^>]+>" ENCODING UTF-8)
    list(APPEND headers ${includes})
  endforeach()
  list(REMOVE_DUPLICATES headers)
  list(SORT headers)
  list(JOIN headers "\n" header_text)
  set(pch_dir "${CMAKE_BINARY_DIR}/tour-headers")
  file(CONFIGURE OUTPUT "${pch_dir}/std_headers.h" CONTENT "${header_text}\n")
  set(pch "${pch_dir}/std_headers.pch")
  add_custom_command(OUTPUT "${pch}"
    COMMAND "${clang}" -std=c++17 -x c++-header "${pch_dir}/std_headers.h" -o "${pch}"
            -MD -MF "${pch}.d" -MT "${pch}"
    DEPENDS "${pch_dir}/std_headers.h"
    DEPFILE "${pch}.d"
    COMMENT "Precompiling the standard headers for the tracer"
    VERBATIM)

  # One step per program, so that they run in parallel (side by side: each gdb left where the system
  # puts it); each runs again only when its program, its source or the tracer changes.
  # Each trace also keeps the questions its memory walk asked and their answers, for tour.memcheck,
  # beside the pages' folder.
  set(answers_dir "${CMAKE_BINARY_DIR}/tour-answers")
  file(MAKE_DIRECTORY "${answers_dir}")
  # The tour's Python compiled once, in the build rather than the source tree: the tracer and its
  # two gdbs, run 35 times and more, would otherwise compile every module at every start.
  set(bytecode_env "PYTHONPYCACHEPREFIX=${CMAKE_BINARY_DIR}/tour-bytecode" "PYTHONDONTWRITEBYTECODE=")
  set(traces "")
  set(outputs "")
  set(japanese "")
  foreach(program IN LISTS programs)
    get_filename_component(name "${program}" NAME)
    set(trace "${tour_dir}/${name}.trace.json")
    add_custom_command(OUTPUT "${trace}"
      COMMAND "${CMAKE_COMMAND}" -E env ${bytecode_env} "${python}" "${root}/tour/tracer"
              --name "${name}" --exe "$<TARGET_FILE:${name}>" --source "${root}/${program}.cpp"
              --out "${trace}" --root "${root}" --gdb "${gdb}" --clang "${clang}" --pch "${pch}"
              --encoding "${SUITE_OUTPUT_ENCODING}" --answers "${answers_dir}/${name}.answers.gz" --side-by-side
      BYPRODUCTS "${answers_dir}/${name}.answers.gz"
      DEPENDS ${name} "${root}/${program}.cpp" ${tracer} "${pch}"
      COMMENT "Tracing ${program}"
      VERBATIM)
    list(APPEND traces "${trace}")
    list(APPEND outputs "${root}/${program}.output")
    # The program's comments in Japanese, which its page shows (tour/comments.py).
    if(EXISTS "${root}/${program}.comments-ja.txt")
      list(APPEND japanese "${root}/${program}.comments-ja.txt")
    endif()
  endforeach()

  set(program_list "${CMAKE_BINARY_DIR}/suite_programs.txt")
  # The pages: the pages' package with the shared modules, and the templates, style sheet,
  # script and glossary in tour/assets/.
  file(GLOB pages_modules CONFIGURE_DEPENDS "${root}/tour/pages/*.py")
  list(APPEND pages_modules ${shared_modules})
  # The pairs of programs that have a comparison page.
  set(pairs "${root}/tour/pairs.txt")
  file(GLOB_RECURSE pages_assets CONFIGURE_DEPENDS "${root}/tour/assets/*")
  add_custom_command(OUTPUT "${tour_dir}/index.html"
    COMMAND "${CMAKE_COMMAND}" -E env ${bytecode_env} "${python}" "${root}/tour/pages" --root "${root}" --programs "${program_list}"
            --traces "${tour_dir}" --out "${tour_dir}" --pairs "${pairs}"
    DEPENDS ${traces} ${pages_modules} ${pages_assets} ${outputs} ${japanese} "${root}/tour/lessons.json" "${pairs}"
    COMMENT "Writing the tour's pages to ${tour_dir}"
    VERBATIM)
  add_custom_target(tour DEPENDS "${tour_dir}/index.html")
  # The workbench on 127.0.0.1, with the lessons' pages of this build: it runs until interrupted.
  if(NOT workbench_missing)
    add_custom_target(workbench
      COMMAND "${CMAKE_COMMAND}" -E env ${bytecode_env} "${python}" "${root}/tour/tour" --serve --pages "${tour_dir}" --programs "${program_list}"
              --editor "${editor}" --gdb "${gdb}" --clang "${clang}" --valgrind "${valgrind}"
      DEPENDS tour USES_TERMINAL VERBATIM)
  endif()

  if(NOT BUILD_TESTING)
    return()
  endif()
  # Programs that misbehave only when traced, for the tracer's own checks.
  set(fixture_env "")
  foreach(misbehaviour IN ITEMS 1 2 3 4)
    set(fixture tour_fixture_misbehaves_${misbehaviour})
    add_executable(${fixture} EXCLUDE_FROM_ALL "${fixture_source}")
    target_compile_definitions(${fixture} PRIVATE MISBEHAVIOUR=${misbehaviour})
    set_property(TARGET ${fixture} PROPERTY RUNTIME_OUTPUT_DIRECTORY "${tour_dir}/fixtures")
    add_dependencies(tour ${fixture})
    list(APPEND fixture_env "SUITE_TOUR_FIXTURE_${misbehaviour}=$<TARGET_FILE:${fixture}>")
  endforeach()
  # A program of operators and objects whose end runs no code, for the tracer's own checks.
  add_executable(tour_fixture_operators EXCLUDE_FROM_ALL "${operators_source}")
  set_property(TARGET tour_fixture_operators PROPERTY RUNTIME_OUTPUT_DIRECTORY "${tour_dir}/fixtures")
  add_dependencies(tour tour_fixture_operators)
  list(APPEND fixture_env "SUITE_TOUR_FIXTURE_OPERATORS=$<TARGET_FILE:tour_fixture_operators>")
  # Programs of the kinds a teacher writes, each checked for what its trace must
  # say, and programs the tracer refuses (tour.programs). They are built with
  # the suite's flags; the refused ones also optimised and without -g.
  set(programs_dir "${tour_dir}/fixtures/programs")
  # Every source of the folder is a fixture; refused.cpp is built once for each way of being refused,
  # namespaced.cpp also optimised and without debug information.
  set(program_fixtures optimised no_debug)
  foreach(source IN LISTS program_fixture_sources)
    get_filename_component(fixture "${source}" NAME_WE)
    if(fixture STREQUAL "refused")
      list(APPEND program_fixtures refused_1 refused_2 refused_3 refused_4)
    else()
      list(APPEND program_fixtures ${fixture})
    endif()
  endforeach()
  foreach(fixture IN LISTS program_fixtures)
    set(file "${fixture}")
    if(fixture MATCHES "^refused_([0-9])$")
      set(file refused)
    elseif(fixture MATCHES "^(optimised|no_debug)$")
      set(file namespaced)
    endif()
    add_executable(tour_fixture_${fixture} EXCLUDE_FROM_ALL "${root}/tour/tests/fixtures/programs/${file}.cpp")
    target_link_libraries(tour_fixture_${fixture} PRIVATE suite_options)
    if(fixture MATCHES "^refused_([0-9])$")
      target_compile_definitions(tour_fixture_${fixture} PRIVATE REFUSAL=${CMAKE_MATCH_1})
    elseif(fixture STREQUAL "optimised")
      target_compile_options(tour_fixture_${fixture} PRIVATE -O2)
    elseif(fixture STREQUAL "no_debug")
      target_compile_options(tour_fixture_${fixture} PRIVATE -g0)
    endif()
    set_property(TARGET tour_fixture_${fixture} PROPERTY RUNTIME_OUTPUT_DIRECTORY "${programs_dir}")
    add_dependencies(tour tour_fixture_${fixture})
  endforeach()
  list(APPEND fixture_env "SUITE_TOUR_PROGRAM_FIXTURES=${programs_dir}"
       "SUITE_TOUR_PROGRAMS_OUT=${programs_dir}/toured")
  set(test_env
    "SUITE_SOURCE_DIR=${root}" "SUITE_TOUR_DIR=${tour_dir}" "SUITE_TOUR_ANSWERS=${answers_dir}"
    "SUITE_PROGRAM_LIST=${program_list}"
    "SUITE_TOUR_PYTHON=${python}" "SUITE_TOUR_GDB=${gdb}" "SUITE_TOUR_CLANG=${clang}" "SUITE_TOUR_VALGRIND=${valgrind}"
    "SUITE_TOUR_PCH=${pch}" "SUITE_OUTPUT_ENCODING=${SUITE_OUTPUT_ENCODING}" ${fixture_env}
    "SUITE_CHROMIUM=${chromium}" "SUITE_CHROMEDRIVER=${chromedriver}" "SUITE_AXE=${axe}" "SUITE_EDITOR=${editor}"
    "SUITE_CMAKE=${CMAKE_COMMAND}" "SUITE_CTEST=${CMAKE_CTEST_COMMAND}"
    "SUITE_CMAKE_GENERATOR=${CMAKE_GENERATOR}" "SUITE_MAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}"
    "SUITE_CXX_COMPILER=${CMAKE_CXX_COMPILER}" ${bytecode_env})
  # The tests write no bytecode into the source tree: what they run compiles into the build's.
  set(parts ${tracer_tests})
  if(NOT pages_missing)
    list(APPEND parts ${page_tests})
    if(NOT workbench_missing)
      list(APPEND parts workbench)
    endif()
  endif()
  # A tour test keeps a core busy or more (a headless browser, two gdbs in step), so running more of them
  # at once than there are cores costs more than it gains (on two cores: 918 s of CPU time at four at once,
  # 741 s at two). Each holds one of the cores this machine gives the build (nproc), which the file
  # tour-cores.json tells CTest (the tour's test preset names it).
  suite_tour_cores(cores)
  file(WRITE "${CMAKE_BINARY_DIR}/tour-cores.json"
    "{\"version\": {\"major\": 1, \"minor\": 0}, \"local\": [{\"cores\": [{\"id\": \"0\", \"slots\": ${cores}}]}]}\n")
  foreach(part IN LISTS parts)
    string(REGEX MATCH "^([a-z_]+)\\.?(.*)$" _ "${part}")
    set(file "${CMAKE_MATCH_1}")
    set(piece "${CMAKE_MATCH_2}")
    add_test(NAME tour.${part} COMMAND "${python}" "${root}/tour/tests/test_${file}.py")
    set_tests_properties(tour.${part} PROPERTIES LABELS tour RESOURCE_GROUPS "cores:1"
      ENVIRONMENT "${test_env};SUITE_TOUR_PAGES_PART=${piece}")
  endforeach()
  # memcheck's answers recorded again (tour/tests/test_memcheck.py --record), with the live check.
  if(NOT check_missing)
    add_custom_target(tour_memcheck_record
      COMMAND "${CMAKE_COMMAND}" -E env ${test_env}
              "${python}" "${root}/tour/tests/test_memcheck.py" --record
      DEPENDS tour USES_TERMINAL VERBATIM)
  endif()
  # The page of the long run, the fixtures' memory panels and their answers compared with memcheck's are
  # those tour.programs writes.
  set_tests_properties(tour.programs PROPERTIES FIXTURES_SETUP tour_programs)
  foreach(reader IN ITEMS tour.long_page tour.memory_view tour.memcheck)
    if(TEST ${reader})
      set_tests_properties(${reader} PROPERTIES FIXTURES_REQUIRED tour_programs)
    endif()
  endforeach()
endfunction()

# The cores this process may run on (nproc counts those of its affinity, as under taskset), else the
# machine's.
function(suite_tour_cores out)
  execute_process(COMMAND nproc OUTPUT_VARIABLE cores OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0 OR NOT cores MATCHES "^[1-9][0-9]*$")
    cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
  endif()
  set(${out} ${cores} PARENT_SCOPE)
endfunction()

suite_tour()
