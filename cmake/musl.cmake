# The POSIX programs against musl: glibc's static start-up costs more time,
# memory and file size than the programs' own work, and the core needs no
# C library beyond the few calls of the POSIX platform layer. With musl the
# frame, the POSIX platform and each program are compiled against musl's
# headers (no glibc and no libstdc++ header is seen) and linked statically
# with musl's libc.a and libgcc only; nothing of libstdc++ is linked.
#
#   VANTOR_MUSL=AUTO  (default) musl when Debian's musl for the target is
#                     found (musl-dev, or musl-dev:ARCH for a cross build:
#                     /usr/lib/<musl triplet>) and the build has
#                     VANTOR_STATIC=ON, the GNU compiler and no sanitizers;
#                     glibc otherwise
#   VANTOR_MUSL=ON    musl, or a configure error saying what is missing
#   VANTOR_MUSL=OFF   glibc
#
# Only the programs made by vantor_frame_executable() (the programs and the
# frame's test probe), and tools that ask for it with vantor_use_musl(),
# change (vantor-node and vantor-host ask); the frame and platform
# libraries, the unit tests and the test helpers stay on glibc.
#
# Sets VANTOR_MUSL_IN_USE and VANTOR_PROGRAMS_LIBC ("musl, static", "glibc,
# static" or "glibc, dynamic"); defines vantor_use_musl(TARGET) and
# vantor_musl_executable(NAME SOURCES...).
# Included by cmake/vantor_program.cmake, after the targets frame, platform
# and posix_entry exist, whose sources it compiles once more against musl.

# vantor_use_musl(TARGET): compiles and links an executable whose sources
# use the C library only (no libstdc++) against musl, as the programs are;
# for a hosted tool that starts once per call. Does nothing without musl.
function(vantor_use_musl target)
  if(NOT VANTOR_MUSL_IN_USE)
    return()
  endif()
  target_link_libraries(${target} PRIVATE ${VANTOR_MUSL_LINK_LIBRARIES})
  target_compile_options(${target} PRIVATE ${VANTOR_MUSL_COMPILE_OPTIONS})
  target_link_options(${target} PRIVATE ${VANTOR_MUSL_LINK_OPTIONS})
endfunction()

set(VANTOR_MUSL AUTO CACHE STRING "Link the POSIX programs statically against musl: AUTO, ON or OFF")
set_property(CACHE VANTOR_MUSL PROPERTY STRINGS AUTO ON OFF)
string(TOUPPER "${VANTOR_MUSL}" _vantor_musl_choice)
if(NOT _vantor_musl_choice MATCHES "^(AUTO|ON|OFF)$")
  message(FATAL_ERROR "VANTOR_MUSL is AUTO, ON or OFF, not \"${VANTOR_MUSL}\"")
endif()

# Debian keeps each architecture's musl under its musl triplet, the
# multiarch name with "gnu" turned into "musl" (aarch64-linux-gnu:
# aarch64-linux-musl, arm-linux-gnueabihf: arm-linux-musleabihf,
# arm-linux-gnueabi: arm-linux-musleabi): the musl of the compiler's ABI,
# armel's for the armhf build too (arm-every-pi.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/multiarch.cmake)
string(REGEX REPLACE "-linux-gnu" "-linux-musl" VANTOR_MUSL_TRIPLET "${VANTOR_COMPILER_MULTIARCH}")
# The search paths are the target's own, outside CMAKE_FIND_ROOT_PATH (the
# toolchain files' /usr/<triplet>, where Debian's musl is not); the folders
# of other systems' musl (/usr/lib/musl) hold the build machine's, so only a
# native build looks there.
set(_vantor_musl_include_paths /usr/include/${VANTOR_MUSL_TRIPLET})
set(_vantor_musl_library_paths /usr/lib/${VANTOR_MUSL_TRIPLET})
if(NOT CMAKE_CROSSCOMPILING)
  list(APPEND _vantor_musl_include_paths /usr/lib/musl/include /usr/local/musl/include)
  list(APPEND _vantor_musl_library_paths /usr/lib/musl/lib /usr/local/musl/lib)
endif()
find_path(VANTOR_MUSL_INCLUDE_DIR NAMES stdlib.h bits/alltypes.h
  PATHS ${_vantor_musl_include_paths}
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH DOC "musl's headers")
find_path(VANTOR_MUSL_LIBRARY_DIR NAMES libc.a crt1.o
  PATHS ${_vantor_musl_library_paths}
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH DOC "musl's libc.a and start files")
mark_as_advanced(VANTOR_MUSL_INCLUDE_DIR VANTOR_MUSL_LIBRARY_DIR)

# Why musl cannot be used here; empty when it can.
set(_vantor_musl_obstacle "")
if(_vantor_musl_choice STREQUAL "OFF")
  set(_vantor_musl_obstacle "VANTOR_MUSL=OFF")
elseif(VANTOR_SANITIZE)
  set(_vantor_musl_obstacle "the sanitizer build needs glibc's dynamic runtimes")
elseif(NOT VANTOR_STATIC)
  set(_vantor_musl_obstacle "VANTOR_STATIC=OFF asks for dynamic programs")
elseif(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(_vantor_musl_obstacle "the compiler is ${CMAKE_CXX_COMPILER_ID}, not GNU")
elseif(NOT EXISTS "${VANTOR_MUSL_INCLUDE_DIR}/stdlib.h" OR NOT EXISTS "${VANTOR_MUSL_LIBRARY_DIR}/libc.a")
  set(_vantor_musl_obstacle "no musl for ${VANTOR_MUSL_TRIPLET} (Debian: musl-dev, for a cross build musl-dev:ARCH; or set VANTOR_MUSL_INCLUDE_DIR and VANTOR_MUSL_LIBRARY_DIR)")
endif()

if(NOT _vantor_musl_obstacle)
  # The compiler's own headers (stdarg.h, float.h) come after musl's, as
  # musl-gcc orders them; -nostdinc++ keeps libstdc++'s wrappers out.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
    OUTPUT_VARIABLE _vantor_gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE)
  foreach(start crtbeginT.o crtend.o libgcc.a)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${start}
      OUTPUT_VARIABLE _vantor_gcc_${start} OUTPUT_STRIP_TRAILING_WHITESPACE)
  endforeach()

  # -Os: the run is start-up, so fewer pages beat faster loops; function
  # and data sections with --gc-sections and LTO drop what no program
  # calls; no unwind tables, since nothing unwinds; non-PIE code, since a
  # static program has nobody to relocate it.
  set(VANTOR_MUSL_COMPILE_OPTIONS
    -nostdinc -nostdinc++
    -isystem${VANTOR_MUSL_INCLUDE_DIR} -isystem${_vantor_gcc_include}
    -Os -fno-pie -ffunction-sections -fdata-sections
    -fno-threadsafe-statics -fno-asynchronous-unwind-tables -fno-unwind-tables
    -flto -flto-partition=one)
  # Start files and libraries in the order musl-gcc's static link uses; the
  # first three go before the objects (link options), the rest after them.
  # The link compiles the LTO code once more, with the link line's options
  # over the defaults: without the unwind options there, flags in front of
  # ours (a Debian build's -O2 -g) bring 3 KB of .eh_frame back.
  set(VANTOR_MUSL_LINK_OPTIONS
    -static -no-pie -nostdlib -Os -flto -flto-partition=one -Wl,--gc-sections
    -fno-asynchronous-unwind-tables -fno-unwind-tables
    ${VANTOR_MUSL_LIBRARY_DIR}/crt1.o ${VANTOR_MUSL_LIBRARY_DIR}/crti.o
    ${_vantor_gcc_crtbeginT.o})
  # The linker aligns the end of the read-only-after-relocation part to a
  # page (arm64's largest, 64 KiB, there), padding each program by up to a
  # page: that made every arm64 program over 64 KiB, and vantor-node over
  # it on x86-64 and armhf. Only a dynamic loader ever write-protects that
  # part, and a static musl program has none, so it is left out on every
  # target; the alignment of the segments stays, so the programs load
  # under 4, 16 and 64 KiB pages alike (the Raspberry Pi 5 runs 16 KiB
  # pages).
  list(APPEND VANTOR_MUSL_LINK_OPTIONS -Wl,-z,norelro)
  set(VANTOR_MUSL_LINK_LIBRARIES
    -Wl,--start-group ${VANTOR_MUSL_LIBRARY_DIR}/libc.a ${_vantor_gcc_libgcc.a} -Wl,--end-group
    ${_vantor_gcc_crtend.o} ${VANTOR_MUSL_LIBRARY_DIR}/crtn.o)

  foreach(file ${VANTOR_MUSL_LIBRARY_DIR}/crt1.o ${VANTOR_MUSL_LIBRARY_DIR}/crti.o
          ${VANTOR_MUSL_LIBRARY_DIR}/crtn.o ${VANTOR_MUSL_LIBRARY_DIR}/libc.a
          ${_vantor_gcc_crtbeginT.o} ${_vantor_gcc_crtend.o} ${_vantor_gcc_libgcc.a})
    if(NOT EXISTS "${file}")
      set(_vantor_musl_obstacle "${file} is missing")
    endif()
  endforeach()
endif()

# The probe's result is kept for the musl and the flags it was made with.
set(_vantor_musl_probe_key "${VANTOR_MUSL_LIBRARY_DIR} ${VANTOR_CORE_FLAGS} ${VANTOR_MUSL_COMPILE_OPTIONS}")
if(NOT _vantor_musl_obstacle AND NOT VANTOR_MUSL_PROBED STREQUAL "${_vantor_musl_probe_key}")
  # A whole program through the same flags, the core's included: a broken
  # musl install shows here, not in the middle of the build. (On ARM, C++
  # code with exceptions needs libgcc_eh's unwinder, which the programs
  # leave out.)
  set(_vantor_probe_dir ${CMAKE_BINARY_DIR}/CMakeFiles/vantor_musl_probe)
  file(WRITE ${_vantor_probe_dir}/probe.cpp
    "#include <unistd.h>\n#include <math.h>\n"
    "struct Once { Once() { (void)write(1, \"\", 0); } };\n"
    "int main(int argc, char**) { static Once once; return static_cast<int>(sqrt(argc)) - 1; }\n")
  try_compile(_vantor_musl_works ${_vantor_probe_dir}/build
    SOURCES ${_vantor_probe_dir}/probe.cpp
    COMPILE_DEFINITIONS ${VANTOR_CORE_FLAGS} ${VANTOR_MUSL_COMPILE_OPTIONS}
    LINK_OPTIONS ${VANTOR_MUSL_LINK_OPTIONS}
    LINK_LIBRARIES ${VANTOR_MUSL_LINK_LIBRARIES}
    CXX_STANDARD 17
    OUTPUT_VARIABLE _vantor_musl_output)
  set(VANTOR_MUSL_WORKS ${_vantor_musl_works} CACHE INTERNAL "")
  set(VANTOR_MUSL_PROBED "${_vantor_musl_probe_key}" CACHE INTERNAL "")
  if(NOT _vantor_musl_works)
    file(WRITE ${_vantor_probe_dir}/output.txt "${_vantor_musl_output}")
  endif()
endif()
if(NOT _vantor_musl_obstacle AND NOT VANTOR_MUSL_WORKS)
  set(_vantor_musl_obstacle
      "a test program does not build against musl (see CMakeFiles/vantor_musl_probe/output.txt)")
endif()

if(_vantor_musl_obstacle)
  if(_vantor_musl_choice STREQUAL "ON")
    message(FATAL_ERROR "VANTOR_MUSL=ON, but musl cannot be used: ${_vantor_musl_obstacle}")
  endif()
  set(VANTOR_MUSL_IN_USE OFF)
  if(VANTOR_STATIC)
    set(_vantor_glibc_link "static")
  else()
    set(_vantor_glibc_link "dynamic")
  endif()
  message(STATUS "Programs' C library: glibc, ${_vantor_glibc_link} (not musl: ${_vantor_musl_obstacle})")
  set(VANTOR_PROGRAMS_LIBC "glibc, ${_vantor_glibc_link}" CACHE INTERNAL "what bench/run.sh reports")
  return()
endif()

set(VANTOR_MUSL_IN_USE ON)
message(STATUS "Programs' C library: musl, static (${VANTOR_MUSL_LIBRARY_DIR})")
set(VANTOR_PROGRAMS_LIBC "musl, static" CACHE INTERNAL "what bench/run.sh reports")

# The core, the POSIX platform and the process entry, compiled once against
# musl for every program; the sources are those of the glibc targets.
set(_vantor_musl_runtime_sources "")
foreach(target frame platform posix_entry)
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<")
      message(FATAL_ERROR "musl.cmake: ${target} has a generated source list (${source})")
    endif()
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
    list(APPEND _vantor_musl_runtime_sources ${source})
  endforeach()
endforeach()
add_library(vantor_musl_runtime OBJECT ${_vantor_musl_runtime_sources})
target_link_libraries(vantor_musl_runtime PRIVATE vantor_core)
target_compile_options(vantor_musl_runtime PRIVATE ${VANTOR_MUSL_COMPILE_OPTIONS})

# vantor_musl_executable(NAME SOURCES...): what vantor_frame_executable()
# makes, against musl.
function(vantor_musl_executable name)
  add_executable(${name} ${ARGN} $<TARGET_OBJECTS:vantor_musl_runtime>)
  target_link_libraries(${name} PRIVATE vantor_core)
  vantor_use_musl(${name})
endfunction()
