# Cross build for Debian armel, the ARMv6 boards (Raspberry Pi 1, Zero,
# Zero W): cmake -B build-armel --toolchain cmake/toolchain-armel.cmake
# Debian's armel compiler makes ARMv5TE code with soft floating point, which
# every ARM11 runs; the armhf one is ARMv7, which a Pi 1 or Zero cannot.
# Needs Debian's g++-arm-linux-gnueabi; the tests run under qemu-user-static
# as the Pi 1's processor, the ARM1176.
set(VANTOR_CROSS_TRIPLET arm-linux-gnueabi)
set(VANTOR_CROSS_PROCESSOR arm)
set(VANTOR_CROSS_QEMU qemu-arm)
set(VANTOR_CROSS_QEMU_CPU arm1176)
set(VANTOR_CROSS_LOADER /lib/ld-linux.so.3)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
