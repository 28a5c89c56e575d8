# Cross build for 64-bit Raspberry Pi OS and Debian arm64 (Raspberry Pi 3,
# 4, 5, Zero 2): cmake -B build-aarch64 --toolchain cmake/toolchain-aarch64.cmake
# Needs Debian's g++-aarch64-linux-gnu; the tests run under qemu-user-static.
set(VANTOR_CROSS_TRIPLET aarch64-linux-gnu)
set(VANTOR_CROSS_PROCESSOR aarch64)
set(VANTOR_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
