# The target "tarball": the install of this build as one archive for a
# system without dpkg (a Raspberry Pi with another distribution, or one that
# keeps /usr/local for itself), vantor-tools-VERSION-ARCH.tar.gz in the
# build folder, made by cmake/tarball_make.cmake:
#
#   cmake --build build-aarch64 --target tarball
#
# ARCH is Debian's name of the target (amd64, arm64, armhf, armel), from its
# multiarch name. Included from the top-level CMakeLists after the install
# rules.
set(_vantor_debian_arch_of_x86_64-linux-gnu amd64)
set(_vantor_debian_arch_of_i386-linux-gnu i386)
set(_vantor_debian_arch_of_aarch64-linux-gnu arm64)
set(_vantor_debian_arch_of_arm-linux-gnueabihf armhf)
set(_vantor_debian_arch_of_arm-linux-gnueabi armel)
set(VANTOR_TARBALL_ARCH "${_vantor_debian_arch_of_${VANTOR_MULTIARCH}}")
if(NOT VANTOR_TARBALL_ARCH)
  set(VANTOR_TARBALL_ARCH "${VANTOR_MULTIARCH}")
endif()
set(VANTOR_TARBALL "${CMAKE_BINARY_DIR}/vantor-tools-${PROJECT_VERSION}-${VANTOR_TARBALL_ARCH}.tar.gz")

add_custom_target(tarball
  COMMAND ${CMAKE_COMMAND} -D BUILD_DIR=${CMAKE_BINARY_DIR} -D PREFIX=${CMAKE_INSTALL_PREFIX}
          -D DATADIR=${CMAKE_INSTALL_DATADIR} -D TARBALL=${VANTOR_TARBALL}
          -P ${CMAKE_CURRENT_LIST_DIR}/tarball_make.cmake
  COMMENT "The install as ${VANTOR_TARBALL}" VERBATIM)
add_dependencies(tarball ${VANTOR_HOSTED_TOOLS})
