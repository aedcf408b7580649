# Every compiler flag of the suite lives here, in the interface library
# suite_options that each program and unit test links.
#
# The sources are UTF-8. The programs' text is Shift_JIS (code page 932), so
# the compiler must convert every narrow string literal to CP932 as it
# compiles. SUITE_OUTPUT_ENCODING=UTF-8 keeps the literals as they are in the
# source instead, for compilers that cannot convert and for UTF-8 terminals.

set(SUITE_OUTPUT_ENCODING "CP932" CACHE STRING "Encoding of the programs' output: CP932 or UTF-8")
set_property(CACHE SUITE_OUTPUT_ENCODING PROPERTY STRINGS CP932 UTF-8)
if(NOT SUITE_OUTPUT_ENCODING MATCHES "^(CP932|UTF-8)$")
  message(FATAL_ERROR "SUITE_OUTPUT_ENCODING must be CP932 or UTF-8, not '${SUITE_OUTPUT_ENCODING}'.")
endif()

add_library(suite_options INTERFACE)

if(MSVC)
  if(SUITE_OUTPUT_ENCODING STREQUAL "CP932")
    # Not /utf-8: that would make the literals, and so the output, UTF-8.
    set(suite_charset_flags /source-charset:utf-8 /execution-charset:.932)
  else()
    set(suite_charset_flags /utf-8)
  endif()
  target_compile_options(suite_options INTERFACE /W4 /permissive- ${suite_charset_flags})
  # std::strcpy is standard C++; without this MSVC warns on every call (C4996)
  # and points to its own strcpy_s instead.
  target_compile_definitions(suite_options INTERFACE _CRT_SECURE_NO_WARNINGS)
elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(suite_charset_flags -finput-charset=UTF-8 -fexec-charset=${SUITE_OUTPUT_ENCODING})
  # The warning flags, one a line; tour/tour compiles a program of one's own with the same list.
  set(suite_warning_list "${CMAKE_CURRENT_LIST_DIR}/warning_flags.txt")
  file(STRINGS "${suite_warning_list}" suite_warning_flags)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${suite_warning_list}")
  target_compile_options(suite_options INTERFACE ${suite_warning_flags} ${suite_charset_flags})
  if(MINGW)
    # Link the C and C++ runtimes in, so that each .exe runs on its own and
    # imports only DLLs that come with Windows.
    target_link_options(suite_options INTERFACE -static)
  endif()
else()
  message(FATAL_ERROR "${CMAKE_CXX_COMPILER_ID} is not a compiler this suite knows how to set up; use GCC, Clang or MSVC.")
endif()

# Refuse to build programs that would print the wrong bytes. "表" is the
# telling character: its CP932 form is 95 5C, and 5C is also the backslash.
if(SUITE_OUTPUT_ENCODING STREQUAL "CP932")
  set(suite_expected_bytes "sizeof(\"表\") == 3 && b(0) == 0x95 && b(1) == 0x5C")
else()
  set(suite_expected_bytes "sizeof(\"表\") == 4 && b(0) == 0xE8 && b(1) == 0xA1 && b(2) == 0xA8")
endif()
include(CheckCXXSourceCompiles)
string(REPLACE ";" " " CMAKE_REQUIRED_FLAGS "${suite_charset_flags}")
string(MAKE_C_IDENTIFIER "SUITE_LITERALS_${SUITE_OUTPUT_ENCODING}" suite_check_result)
check_cxx_source_compiles("
constexpr unsigned char b(int i) { return static_cast<unsigned char>(\"表\"[i]); }
static_assert(${suite_expected_bytes}, \"wrong literal bytes\");
int main() { return 0; }
" ${suite_check_result})
unset(CMAKE_REQUIRED_FLAGS)
if(NOT ${suite_check_result})
  unset(${suite_check_result} CACHE)   # check again on the next configure
  message(FATAL_ERROR
    "The C++ compiler ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} "
    "(${CMAKE_CXX_COMPILER}) does not turn the UTF-8 string literals of the "
    "sources into ${SUITE_OUTPUT_ENCODING} with the flags '${suite_charset_flags}', "
    "so the programs would print the wrong bytes. "
    "Use GCC or MSVC for CP932 output, or configure with -DSUITE_OUTPUT_ENCODING=UTF-8.")
endif()

# Run-time checkers. With SUITE_SANITIZE every program and unit test is built
# with AddressSanitizer (leaks included, through LeakSanitizer) and
# UndefinedBehaviorSanitizer, and the first error ends the program.
option(SUITE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(SUITE_SANITIZE)
  if(MSVC)
    message(FATAL_ERROR "SUITE_SANITIZE is set up for GCC and Clang only.")
  endif()
  set(suite_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(suite_options INTERFACE ${suite_sanitizers})
  target_link_options(suite_options INTERFACE ${suite_sanitizers})
endif()

# Static analysis while compiling: clang-tidy and cppcheck, both with findings
# as errors. Applied to the programs only. clang-tidy reads the .clang-tidy of
# each program's topic folder, which takes the top-level one and turns off the
# few checks that only that folder's lessons contradict. cppcheck's
# suppressions, by id and file, are in cppcheck-suppressions.txt.
option(SUITE_LINT "Run clang-tidy and cppcheck on every program as it is compiled" OFF)
if(SUITE_LINT)
  find_program(SUITE_CLANG_TIDY NAMES clang-tidy-14 clang-tidy REQUIRED)
  find_program(SUITE_CPPCHECK NAMES cppcheck REQUIRED)
  set(SUITE_CLANG_TIDY_COMMAND "${SUITE_CLANG_TIDY}")
  set(SUITE_CPPCHECK_COMMAND "${SUITE_CPPCHECK}" --std=c++17 --language=c++
    --enable=warning,style,performance,portability
    "--suppressions-list=${CMAKE_CURRENT_LIST_DIR}/cppcheck-suppressions.txt"
    --error-exitcode=1 --quiet --suppress=missingIncludeSystem)
endif()

# SUITE_STANDALONE builds the programs themselves (not their unit tests) for
# speed and for use on their own: starting up is nearly all that these
# programs cost, and loading the C++ runtime dynamically dominates it. The
# programs are then statically linked where the platform allows (else at least
# the C++ runtime is), unused functions and data are dropped, and the symbols
# stripped. Optimisation comes with the build type (the release preset sets
# Release). Each program applies this with suite_make_standalone().
option(SUITE_STANDALONE "Link the programs statically where possible, drop unused sections, strip them" OFF)
# Turned off, it keeps the symbols, so that profiles can name the functions.
option(SUITE_STANDALONE_STRIP "Strip the standalone programs' symbols" ON)
mark_as_advanced(SUITE_STANDALONE_STRIP)

add_library(suite_standalone INTERFACE)
if(SUITE_STANDALONE)
  if(MSVC)
    target_compile_options(suite_standalone INTERFACE /Gy /Gw)
    target_link_options(suite_standalone INTERFACE /OPT:REF /OPT:ICF)
  elseif(APPLE)
    # macOS links no program fully statically.
    target_link_options(suite_standalone INTERFACE -Wl,-dead_strip)
  else()
    include(CheckLinkerFlag)
    check_linker_flag(CXX -static SUITE_LINKS_STATIC)
    if(SUITE_LINKS_STATIC)
      set(suite_static_flags -static)
    else()
      check_linker_flag(CXX "-static-libstdc++;-static-libgcc" SUITE_LINKS_STATIC_RUNTIME)
      if(SUITE_LINKS_STATIC_RUNTIME)
        set(suite_static_flags -static-libstdc++ -static-libgcc)
        message(STATUS "No static C library here: the programs link only the C++ runtime statically")
      else()
        message(STATUS "No static C++ runtime here: the programs link it dynamically")
      endif()
    endif()
    if(SUITE_STANDALONE_STRIP)
      set(suite_strip_flags -s)
    endif()
    target_compile_options(suite_standalone INTERFACE -ffunction-sections -fdata-sections)
    target_link_options(suite_standalone INTERFACE ${suite_static_flags} -Wl,--gc-sections ${suite_strip_flags})
  endif()
endif()

# Makes <target>, a program of the suite, standalone when SUITE_STANDALONE is on.
function(suite_make_standalone target)
  target_link_libraries(${target} PRIVATE suite_standalone)
  if(SUITE_STANDALONE AND MSVC)
    set_property(TARGET ${target} PROPERTY MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")
  endif()
endfunction()
