# Shared part of toolchain-armhf.cmake and toolchain-armel.cmake: one 32-bit
# ARM build that runs on every Raspberry Pi, from the Pi 1 and Zero (ARMv6,
# the ARM1176 with VFPv2) on. Debian's armhf compiler and musl make ARMv7
# Thumb-2 code, which ends with "Illegal instruction" on the ARM1176, so
# both builds use Debian's armel compiler and armel's musl (musl-dev:armel)
# with ARMv6 ARM code and VFPv2 hardware floating point: -mfloat-abi=softfp
# keeps armel's calling convention, so armel's musl and libgcc link as they
# are. Every program is static, so the ABI tag of the target's dynamic
# loader (armhf or armel) never counts.
# The including file names qemu and its processor (VANTOR_CROSS_QEMU,
# VANTOR_CROSS_QEMU_CPU), which the package round reads from it.
set(VANTOR_CROSS_TRIPLET arm-linux-gnueabi)
set(VANTOR_CROSS_PROCESSOR arm)
set(VANTOR_ARM_EVERY_PI_FLAGS "-march=armv6+fp -mfloat-abi=softfp -marm")
set(CMAKE_C_FLAGS_INIT "${VANTOR_ARM_EVERY_PI_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${VANTOR_ARM_EVERY_PI_FLAGS}")
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
