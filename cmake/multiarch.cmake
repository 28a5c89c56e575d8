# VANTOR_COMPILER_MULTIARCH: the Debian multiarch name of the compiler's
# target (x86_64-linux-gnu, aarch64-linux-gnu, arm-linux-gnueabihf,
# arm-linux-gnueabi); Debian's musl for that ABI lies under it (musl.cmake).
# VANTOR_MULTIARCH: that of the system the build is for, where FBB's PG
# folder lies (node/install.cmake) and after which the tarball is named. The
# two differ only where a toolchain file says so (VANTOR_TARGET_MULTIARCH):
# the armhf build is made with armel's compiler (arm-every-pi.cmake).
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-multiarch
  OUTPUT_VARIABLE VANTOR_COMPILER_MULTIARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT VANTOR_COMPILER_MULTIARCH)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
    OUTPUT_VARIABLE VANTOR_COMPILER_MULTIARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(VANTOR_TARGET_MULTIARCH)
  set(VANTOR_MULTIARCH "${VANTOR_TARGET_MULTIARCH}")
else()
  set(VANTOR_MULTIARCH "${VANTOR_COMPILER_MULTIARCH}")
endif()
