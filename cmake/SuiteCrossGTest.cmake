# GoogleTest for a cross build. The unit tests must be built for the target
# too, but the system's GoogleTest library is built for the host, and Debian
# has no package of it for MinGW-w64. So GoogleTest is built here, for
# the target, from its sources (Debian: googletest, which libgtest-dev
# brings along), and find_package(GTest) is pointed at that build. The unit
# tests then run like the programs, through CMAKE_CROSSCOMPILING_EMULATOR.

set(SUITE_GTEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH
  "GoogleTest's sources, built for the target when cross-compiling")
if(NOT EXISTS "${SUITE_GTEST_SOURCE_DIR}/CMakeLists.txt")
  message(FATAL_ERROR
    "A cross build builds GoogleTest from its sources, which are not in "
    "SUITE_GTEST_SOURCE_DIR='${SUITE_GTEST_SOURCE_DIR}' (Debian: googletest). "
    "Set SUITE_GTEST_SOURCE_DIR, or configure with -DBUILD_TESTING=OFF.")
endif()

block()
  set(BUILD_GMOCK OFF)
  set(INSTALL_GTEST OFF)
  set(BUILD_SHARED_LIBS OFF)
  # Its code is not ours to keep warning-free, and SYSTEM keeps its headers'
  # warnings out of the unit tests' strict builds.
  set(CMAKE_COMPILE_WARNING_AS_ERROR OFF)
  add_subdirectory("${SUITE_GTEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest"
    EXCLUDE_FROM_ALL SYSTEM)
endblock()

# The names that find_package(GTest) gives the libraries.
foreach(library IN ITEMS gtest gtest_main)
  if(NOT TARGET GTest::${library})
    add_library(GTest::${library} ALIAS ${library})
  endif()
endforeach()
# A config file in this directory answers find_package(GTest) before any
# search (CMake 3.24 and later), so the build above is the one found.
file(WRITE "${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/gtest-config.cmake"
  "# GoogleTest is built within this project, from ${SUITE_GTEST_SOURCE_DIR}.\n")
