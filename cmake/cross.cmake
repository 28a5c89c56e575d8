# Cross builds (cmake/toolchain-aarch64.cmake, cmake/toolchain-armhf.cmake):
# the tests start every program through CMAKE_CROSSCOMPILING_EMULATOR.
# ctest prepends it to a test whose command is a built executable; the
# Python runners get it as VANTOR_TEST_EMULATOR (--emulator "WORDS"), empty
# in a native build. GoogleTest, which Debian ships for the build machine
# only, is compiled from its sources (/usr/src/googletest) for the target.
set(VANTOR_TEST_EMULATOR "")
if(NOT CMAKE_CROSSCOMPILING)
  return()
endif()

# A target the build machine runs itself (i686 on x86_64) needs none.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(STATUS "Cross build for ${CMAKE_SYSTEM_PROCESSOR}: no emulator, the tests run "
                 "the programs directly")
  return()
endif()
list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " vantor_emulator_line)
# For tests/cross/cross_round.sh, which registers the same qemu, with the
# same processor, for the programs the tests' programs start.
set(VANTOR_EMULATOR_LINE "${vantor_emulator_line}" CACHE INTERNAL "the cross build's emulator")
if(BUILD_TESTING)
  set(VANTOR_TEST_EMULATOR --emulator "${vantor_emulator_line}")
endif()
message(STATUS "Cross build for ${CMAKE_SYSTEM_PROCESSOR}: the tests run through ${vantor_emulator_line}")

# vantor_cross_gtest(): GTest::gtest and GTest::gtest_main for the target.
function(vantor_cross_gtest)
  find_package(GTest QUIET)
  if(TARGET GTest::gtest)
    return()
  endif()
  set(source /usr/src/googletest)
  if(NOT EXISTS ${source}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest for ${CMAKE_SYSTEM_PROCESSOR}: no sources in ${source} "
                        "(Debian package googletest), or -DBUILD_TESTING=OFF")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${source} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # Not this project's code: its warnings are not this project's errors.
  target_compile_options(gtest PRIVATE -Wno-error)
  target_compile_options(gtest_main PRIVATE -Wno-error)
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
endfunction()
