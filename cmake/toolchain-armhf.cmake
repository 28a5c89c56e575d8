# Cross build for 32-bit Raspberry Pi OS and Debian armhf, on every Pi from
# the Pi 1 and Zero on: cmake -B build-armhf --toolchain cmake/toolchain-armhf.cmake
# The code is that of arm-every-pi.cmake (ARMv6 with VFPv2, made by Debian's
# armel compiler against musl-dev:armel, every program static); what is
# armhf's is the system it is installed on: the multiarch name of its
# folders (FBB's PG folder) and the Debian architecture of its package and
# tarball. Needs Debian's g++-arm-linux-gnueabi and musl-dev:armel; the
# tests run under qemu-user-static as the Pi 1's processor, the ARM1176.
set(VANTOR_TARGET_MULTIARCH arm-linux-gnueabihf)
set(VANTOR_CROSS_QEMU qemu-arm)
set(VANTOR_CROSS_QEMU_CPU arm1176)
include(${CMAKE_CURRENT_LIST_DIR}/arm-every-pi.cmake)
