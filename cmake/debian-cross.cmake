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

# Every program of a cross build is linked statically, the tests' own
# helpers (the unit tests, the proofs, the child that RUN and the node
# programs start) and vantor-host included: they then run on a machine or a
# Pi that has no C library of the target's Debian architecture (no
# libc6:ARCH, whose version multiarch ties to the build machine's), through
# qemu or through the kernel alike. The programs and vantor-node are static
# against musl already (musl.cmake).
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(VANTOR_CROSS_ALL_STATIC ON)

# -cpu names the board's processor where the target's code must run on an
# older one than qemu's default (VANTOR_CROSS_QEMU_CPU).
find_program(VANTOR_QEMU NAMES ${VANTOR_CROSS_QEMU}-static ${VANTOR_CROSS_QEMU}
             DOC "qemu-user for the cross build's tests")
if(VANTOR_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VANTOR_QEMU})
  if(VANTOR_CROSS_QEMU_CPU)
    list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -cpu ${VANTOR_CROSS_QEMU_CPU})
  endif()
else()
  message(WARNING "${VANTOR_CROSS_QEMU}-static not found (Debian package qemu-user-static): "
                  "the tests of this build cannot run here; -DBUILD_TESTING=OFF builds without them")
endif()
