# Toolchain file: cross-builds the suite on Linux for 64-bit Windows with
# MinGW-w64 (Debian: g++-mingw-w64-x86-64-posix), and runs the .exe files
# under Wine in the tests (SuiteWine.cmake sets that up).
#
#   cmake --workflow --preset mingw
#
# The "posix" variant of the compiler is the one with the complete C++
# thread support; SuiteOptions.cmake links every program with -static, so
# no DLL of the compiler has to travel with the .exe files.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SUITE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_CXX_COMPILER ${SUITE_MINGW_TRIPLE}-g++-posix)
# C is not used by the programs, but GoogleTest's own project enables it.
set(CMAKE_C_COMPILER ${SUITE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_RC_COMPILER ${SUITE_MINGW_TRIPLE}-windres)

# Headers, libraries and packages come from the MinGW-w64 tree only, never
# from the Linux system; programs (iconv, sh) from the Linux system.
set(CMAKE_FIND_ROOT_PATH /usr/${SUITE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
