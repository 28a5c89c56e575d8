# Shared part of the cross toolchain files (toolchain-aarch64.cmake,
# toolchain-armhf.cmake, toolchain-armel.cmake): Debian's cross compilers
# for VANTOR_CROSS_TRIPLET,
# the target's libraries from Debian's cross packages under
# /usr/<triplet>, and qemu-user as the emulator through which CMake, ctest
# and the test runners start the built programs.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${VANTOR_CROSS_PROCESSOR})

set(CMAKE_C_COMPILER ${VANTOR_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${VANTOR_CROSS_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${VANTOR_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -cpu names the board's processor where the target's code must run on an
# older one than qemu's default (VANTOR_CROSS_QEMU_CPU). The test helpers
# are dynamic programs of the target: where the target's own C library is
# installed (dpkg --add-architecture, libc6:ARCH and libstdc++6:ARCH, as
# .ci/run does), its loader lies where the board has it (VANTOR_CROSS_LOADER)
# and qemu needs no more. Otherwise -L names the cross compiler's copy under
# /usr/<triplet>; with both installed, -L would mix that loader with the
# other's libc.so.6 from the loader's cache, a pair that hangs at fork.
find_program(VANTOR_QEMU NAMES ${VANTOR_CROSS_QEMU}-static ${VANTOR_CROSS_QEMU}
             DOC "qemu-user for the cross build's tests")
if(VANTOR_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VANTOR_QEMU})
  if(VANTOR_CROSS_QEMU_CPU)
    list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -cpu ${VANTOR_CROSS_QEMU_CPU})
  endif()
  if(NOT EXISTS "${VANTOR_CROSS_LOADER}")
    list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -L /usr/${VANTOR_CROSS_TRIPLET})
  elseif(NOT EXISTS "/usr/lib/${VANTOR_CROSS_TRIPLET}/libstdc++.so.6")
    message(WARNING "${VANTOR_CROSS_LOADER} is installed, /usr/lib/${VANTOR_CROSS_TRIPLET}/libstdc++.so.6 "
                    "is not: the tests' helpers will not start (install libstdc++6 of the target's "
                    "architecture)")
  endif()
else()
  message(WARNING "${VANTOR_CROSS_QEMU}-static not found (Debian package qemu-user-static): "
                  "the tests of this build cannot run here; -DBUILD_TESTING=OFF builds without them")
endif()
