# Cross build for 32-bit Raspberry Pi OS and Debian armhf (ARMv7 with VFP:
# Raspberry Pi 2 and later): cmake -B build-armhf --toolchain cmake/toolchain-armhf.cmake
# Needs Debian's g++-arm-linux-gnueabihf; the tests run under qemu-user-static.
set(VANTOR_CROSS_TRIPLET arm-linux-gnueabihf)
set(VANTOR_CROSS_PROCESSOR arm)
set(VANTOR_CROSS_QEMU qemu-arm)
set(VANTOR_CROSS_LOADER /lib/ld-linux-armhf.so.3)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
