# The tour: every program traced under gdb (tour/trace.py), then static pages
# made from the sources, their expected outputs and the traces (tour/site.py).
# Target "tour" (not part of ALL) writes build/<preset>/tour/index.html;
# CTest tests labelled "tour" check the tracer and the pages.
#
# It needs gdb, clang++ (whose AST shows every compiler-generated special
# member) and a Python 3 with Pygments. Without one of them, configuring says
# which is missing and the tour is left out; nothing else changes.

set(SUITE_TOUR_PYTHON "" CACHE FILEPATH "Python 3 interpreter with Pygments, for the tour")
set(SUITE_TOUR_GDB "" CACHE FILEPATH "gdb with Python, for the tour's tracer")
set(SUITE_TOUR_CLANG "" CACHE FILEPATH "clang++, whose AST the tour's tracer reads")

function(suite_tour)
  if(CMAKE_CROSSCOMPILING OR MSVC OR SUITE_SANITIZE OR SUITE_STANDALONE)
    return()   # the tour traces the native debug build only
  endif()

  if(NOT SUITE_TOUR_GDB)
    find_program(SUITE_TOUR_GDB_FOUND NAMES gdb)
    set(gdb "${SUITE_TOUR_GDB_FOUND}")
  else()
    set(gdb "${SUITE_TOUR_GDB}")
  endif()
  if(NOT SUITE_TOUR_CLANG)
    find_program(SUITE_TOUR_CLANG_FOUND NAMES clang++ clang++-14)
    set(clang "${SUITE_TOUR_CLANG_FOUND}")
  else()
    set(clang "${SUITE_TOUR_CLANG}")
  endif()
  if(SUITE_TOUR_PYTHON)
    set(python "${SUITE_TOUR_PYTHON}")
  elseif(EXISTS /usr/bin/python3)
    set(python /usr/bin/python3)   # Debian's Python packages serve this one
  else()
    find_package(Python3 COMPONENTS Interpreter QUIET)
    set(python "${Python3_EXECUTABLE}")
  endif()

  set(missing "")
  if(NOT gdb OR NOT EXISTS "${gdb}")
    list(APPEND missing "gdb (install gdb, or set SUITE_TOUR_GDB)")
  else()
    execute_process(COMMAND "${gdb}" -q -batch -nx -ex "python import gdb"
      RESULT_VARIABLE gdb_python OUTPUT_QUIET ERROR_QUIET)
    if(NOT gdb_python EQUAL 0)
      list(APPEND missing "a gdb with Python (${gdb} has none)")
    endif()
  endif()
  if(NOT clang OR NOT EXISTS "${clang}")
    list(APPEND missing "clang++ (install clang, or set SUITE_TOUR_CLANG)")
  endif()
  if(NOT python OR NOT EXISTS "${python}")
    list(APPEND missing "Python 3 (set SUITE_TOUR_PYTHON)")
  else()
    execute_process(COMMAND "${python}" -c "import pygments"
      RESULT_VARIABLE has_pygments OUTPUT_QUIET ERROR_QUIET)
    if(NOT has_pygments EQUAL 0)
      list(APPEND missing "Pygments for ${python} (install python3-pygments, or set SUITE_TOUR_PYTHON)")
    endif()
  endif()
  if(missing)
    list(JOIN missing ", " missing)
    message(STATUS "The tour is left out (no target tour, no tour tests): it needs ${missing}.")
    return()
  endif()
  message(STATUS "The tour: gdb ${gdb}, clang++ ${clang}, Python ${python}")

  set(root "${PROJECT_SOURCE_DIR}")
  set(tour_dir "${CMAKE_BINARY_DIR}/tour")
  set(tracer "${root}/tour/trace.py" "${root}/tour/gdb_trace.py" "${root}/tour/naming.py")
  get_property(programs GLOBAL PROPERTY SUITE_PROGRAMS)

  # The standard headers the programs include, precompiled once, keep
  # clang's AST of each source to that source's own declarations.
  set(fixture_source "${root}/tour/tests/fixtures/misbehaves_traced.cpp")
  set(headers "")
  foreach(source IN LISTS programs fixture_source)
    if(NOT IS_ABSOLUTE "${source}")
      set(source "${root}/${source}.cpp")
    endif()
    file(STRINGS "${source}" includes REGEX "^#include <[^>]+>" ENCODING UTF-8)
    list(APPEND headers ${includes})
  endforeach()
  list(REMOVE_DUPLICATES headers)
  list(SORT headers)
  list(JOIN headers "\n" header_text)
  file(CONFIGURE OUTPUT "${tour_dir}/std_headers.h" CONTENT "${header_text}\n")
  set(pch "${tour_dir}/std_headers.pch")
  add_custom_command(OUTPUT "${pch}"
    COMMAND "${clang}" -std=c++17 -x c++-header "${tour_dir}/std_headers.h" -o "${pch}"
    DEPENDS "${tour_dir}/std_headers.h"
    COMMENT "Precompiling the standard headers for the tracer"
    VERBATIM)

  # One step per program, so that they run in parallel; each runs again only
  # when its program, its source or the tracer changes.
  set(traces "")
  set(outputs "")
  foreach(program IN LISTS programs)
    get_filename_component(name "${program}" NAME)
    set(trace "${tour_dir}/${name}.trace.json")
    add_custom_command(OUTPUT "${trace}"
      COMMAND "${python}" -B "${root}/tour/trace.py"
              --name "${name}" --exe "$<TARGET_FILE:${name}>" --source "${root}/${program}.cpp"
              --out "${trace}" --root "${root}" --gdb "${gdb}" --clang "${clang}" --pch "${pch}"
              --encoding "${SUITE_OUTPUT_ENCODING}"
      DEPENDS ${name} "${root}/${program}.cpp" ${tracer} "${pch}"
      COMMENT "Tracing ${program}"
      VERBATIM)
    list(APPEND traces "${trace}")
    list(APPEND outputs "${root}/${program}.output")
  endforeach()

  set(program_list "${CMAKE_BINARY_DIR}/suite_programs.txt")
  file(GLOB_RECURSE site_assets CONFIGURE_DEPENDS "${root}/tour/assets/*")
  add_custom_command(OUTPUT "${tour_dir}/index.html"
    COMMAND "${python}" -B "${root}/tour/site.py" --root "${root}" --programs "${program_list}"
            --traces "${tour_dir}" --out "${tour_dir}"
    DEPENDS ${traces} "${root}/tour/site.py" ${site_assets} ${outputs} "${root}/README.md"
    COMMENT "Writing the tour's pages to ${tour_dir}"
    VERBATIM)
  add_custom_target(tour DEPENDS "${tour_dir}/index.html")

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
  set(test_env
    "SUITE_SOURCE_DIR=${root}" "SUITE_TOUR_DIR=${tour_dir}" "SUITE_PROGRAM_LIST=${program_list}"
    "SUITE_TOUR_PYTHON=${python}" "SUITE_TOUR_GDB=${gdb}" "SUITE_TOUR_CLANG=${clang}"
    "SUITE_TOUR_PCH=${pch}" "SUITE_OUTPUT_ENCODING=${SUITE_OUTPUT_ENCODING}" ${fixture_env}
    PYTHONDONTWRITEBYTECODE=1)
  # The tests write no bytecode into the source tree.
  foreach(part IN ITEMS tracer pages)
    add_test(NAME tour.${part} COMMAND "${python}" -B "${root}/tour/tests/test_${part}.py")
    set_tests_properties(tour.${part} PROPERTIES LABELS tour ENVIRONMENT "${test_env}")
  endforeach()
endfunction()

suite_tour()
