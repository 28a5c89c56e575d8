# Cross build for Debian armel on a Raspberry Pi (every Pi from the Pi 1
# and Zero on): cmake -B build-armel --toolchain cmake/toolchain-armel.cmake
# The same code as the armhf build (arm-every-pi.cmake: ARMv6 with VFPv2,
# every program static); armel's own baseline, ARMv5TE with soft floating
# point, is left for VFP. Needs Debian's g++-arm-linux-gnueabi and
# musl-dev:armel; the tests run under qemu-user-static as the ARM1176.
set(VANTOR_CROSS_QEMU qemu-arm)
set(VANTOR_CROSS_QEMU_CPU arm1176)
include(${CMAKE_CURRENT_LIST_DIR}/arm-every-pi.cmake)
