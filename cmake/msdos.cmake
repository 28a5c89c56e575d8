# The MS-DOS build: each program record as a real-mode tiny-model MZ
# executable DOS_NAME.EXE in ${CMAKE_BINARY_DIR}/dos/, made from the same sources as
# the POSIX programs with the host g++ (-m16), GNU ld and objcopy, and the
# DOS-only test programs in ${CMAKE_BINARY_DIR}/dos/tests/. Included from the
# top-level CMakeLists after the program records, over which it loops, and
# before the tests: tests/msdos/CMakeLists.txt registers the MS-DOS tests
# where the target msdos exists. A missing tool skips the build with a
# message.
#
#   VANTOR_MSDOS=OFF   leaves the MS-DOS build out altogether
#
# The compiler and linker get their own flags here, none of the host
# build's (no sanitizers, no host warnings or optimisation settings).

# A cross build leaves it out by default: the executables are the same
# from every build machine, and the cross compiler cannot make them.
if(CMAKE_CROSSCOMPILING)
  set(_msdos_default OFF)
else()
  set(_msdos_default ON)
endif()
option(VANTOR_MSDOS "Build the MS-DOS programs (NAME.EXE in dos/)" ${_msdos_default})
if(NOT VANTOR_MSDOS)
  message(STATUS "MS-DOS build: off (VANTOR_MSDOS=OFF)")
  return()
endif()

get_filename_component(MSDOS_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(MSDOS_OUTPUT_DIR ${CMAKE_BINARY_DIR}/dos)
set(MSDOS_TEST_OUTPUT_DIR ${CMAKE_BINARY_DIR}/dos/tests)
set(MSDOS_LINKER_SCRIPT ${MSDOS_ROOT}/platform/msdos/msdos.ld)
set(MSDOS_PLATFORM_SOURCES
  ${MSDOS_ROOT}/platform/msdos/start.S
  ${MSDOS_ROOT}/platform/msdos/platform_msdos.cpp
  ${MSDOS_ROOT}/platform/msdos/soft_double.cpp
  ${MSDOS_ROOT}/platform/msdos/devices.cpp)

# ---- Tools ------------------------------------------------------------------

# The build machine's g++ on a PC; on any other machine (a Raspberry Pi)
# Debian's x86 cross compiler, whose binutils go with it.
if(NOT CMAKE_HOST_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86)$")
  find_program(MSDOS_CXX NAMES i686-linux-gnu-g++ x86_64-linux-gnu-g++
               DOC "g++ that builds the MS-DOS programs (-m16)")
  set(_msdos_wanted "an x86 compiler (Debian: g++-i686-linux-gnu)")
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(MSDOS_CXX ${CMAKE_CXX_COMPILER} CACHE FILEPATH "g++ that builds the MS-DOS programs (-m16)")
else()
  find_program(MSDOS_CXX NAMES g++ g++-14 g++-13 g++-12 DOC "g++ that builds the MS-DOS programs (-m16)")
  set(_msdos_wanted "g++")
endif()
set(_msdos_binutils_prefix "")
if(MSDOS_CXX MATCHES "([^/]*-)g\\+\\+[^/]*$")
  set(_msdos_binutils_prefix ${CMAKE_MATCH_1})
endif()
find_program(MSDOS_OBJCOPY NAMES ${_msdos_binutils_prefix}objcopy objcopy
             DOC "objcopy for the MS-DOS programs")
if(NOT Python3_EXECUTABLE)
  find_package(Python3 COMPONENTS Interpreter)
endif()

set(_msdos_missing "")
if(NOT MSDOS_CXX)
  list(APPEND _msdos_missing "${_msdos_wanted}")
endif()
if(NOT MSDOS_OBJCOPY)
  list(APPEND _msdos_missing "objcopy")
endif()
if(NOT Python3_EXECUTABLE)
  list(APPEND _msdos_missing "python3")
endif()
if(_msdos_missing)
  message(STATUS "MS-DOS build: skipped, missing ${_msdos_missing}")
  return()
endif()

# -Oz (GCC 12 and later, else -Os) and the ABI's data alignment keep the
# programs small; link-time optimisation drops what no program uses.
# Arguments travel in registers (-mregparm=3, which start.S follows) and
# the stack stays 8-byte aligned, so that no function has to realign it for
# its doubles and 8-byte structures; no frame pointer is kept. The called
# function pops its stack arguments (-mrtd; every routine of start.S takes
# its arguments in registers), which saves a stack adjustment at each of
# the many calls for a double operation. Copied loop tests and the
# dominator pass's duplicated paths cost more bytes than they save time in
# programs this short; so do jump tables, and moving code and loop
# invariants to where more values are live at once than the 386's
# registers hold (each spill costs six bytes in 16-bit code).
set(MSDOS_SIZE_FLAGS -Oz -malign-data=abi)
execute_process(
  COMMAND ${MSDOS_CXX} -m16 ${MSDOS_SIZE_FLAGS} -x c++ -fsyntax-only /dev/null
  RESULT_VARIABLE _msdos_oz OUTPUT_QUIET ERROR_QUIET)
if(NOT _msdos_oz EQUAL 0)
  set(MSDOS_SIZE_FLAGS -Os -malign-data=abi)
endif()
set(MSDOS_CXX_FLAGS
  -m16 -march=i386 -msoft-float ${MSDOS_SIZE_FLAGS} -std=c++17
  -ffreestanding -nostdlib -fno-exceptions -fno-rtti -fno-threadsafe-statics
  -fno-pic -fno-pie -fno-stack-protector -fcf-protection=none
  -fno-asynchronous-unwind-tables -fno-unwind-tables
  -ffunction-sections -fdata-sections -ffp-contract=off
  -mpreferred-stack-boundary=3 -mregparm=3 -mrtd -fomit-frame-pointer
  -fno-tree-ch -fno-tree-dominator-opts -fno-jump-tables -fno-tree-loop-im
  -fno-code-hoisting -fno-shrink-wrap -fno-tree-forwprop
  -flto -flto-partition=one
  -Wall -Wextra -Werror
  -Wa,--fatal-warnings)
# The soft double routines go in under the names the compiler calls for
# each double operation, outside link-time optimisation, which would drop
# them before it emits those calls.
set(MSDOS_SOFT_DOUBLE_FLAGS -DVANTOR_SOFT_DOUBLE_LIBCALLS -fno-lto)
# The assembler sources take the stop codes from the shared header.
set(MSDOS_ASM_FLAGS -m16 -march=i386 -I${MSDOS_ROOT} -Wa,--fatal-warnings)
set(MSDOS_LINK_FLAGS
  -static -no-pie
  -Wl,--gc-sections -Wl,--build-id=none -Wl,-z,noexecstack
  -Wl,--no-warn-rwx-segments -Wl,--orphan-handling=error -Wl,--fatal-warnings
  -Wl,-T,${MSDOS_LINKER_SCRIPT})

# Can this compiler and linker make a real-mode program at all? Compile,
# assemble and link a small one once per configuration.
set(_msdos_probe_dir ${CMAKE_BINARY_DIR}/msdos-probe)
file(MAKE_DIRECTORY ${_msdos_probe_dir})
file(WRITE ${_msdos_probe_dir}/probe.cpp
  "#include <stdint.h>\nextern \"C\" void platformStart() { for (;;) { asm volatile(\"int $0x21\" : : \"a\"(uint16_t(0x4C00))); } }\n")
file(WRITE ${_msdos_probe_dir}/probe.S
  ".code16\n.section .entry, \"ax\", @progbits\n.globl _start\n_start:\n  calll platformStart\n.section .note.GNU-stack, \"\", @progbits\n")
execute_process(
  COMMAND ${MSDOS_CXX} ${MSDOS_CXX_FLAGS} -c probe.cpp -o probe.cpp.o
  WORKING_DIRECTORY ${_msdos_probe_dir}
  RESULT_VARIABLE _msdos_probe_compile OUTPUT_QUIET ERROR_VARIABLE _msdos_probe_errors)
if(_msdos_probe_compile EQUAL 0)
  execute_process(
    COMMAND ${MSDOS_CXX} ${MSDOS_ASM_FLAGS} -c probe.S -o probe.S.o
    WORKING_DIRECTORY ${_msdos_probe_dir}
    RESULT_VARIABLE _msdos_probe_compile OUTPUT_QUIET ERROR_VARIABLE _msdos_probe_errors)
endif()
set(_msdos_probe_link 1)
if(_msdos_probe_compile EQUAL 0)
  execute_process(
    COMMAND ${MSDOS_CXX} ${MSDOS_CXX_FLAGS} ${MSDOS_LINK_FLAGS} -Wl,--defsym,STACK_SIZE=4096
            probe.S.o probe.cpp.o -o probe.elf
    WORKING_DIRECTORY ${_msdos_probe_dir}
    RESULT_VARIABLE _msdos_probe_link OUTPUT_QUIET ERROR_VARIABLE _msdos_probe_errors)
endif()
if(NOT _msdos_probe_compile EQUAL 0 OR NOT _msdos_probe_link EQUAL 0)
  string(STRIP "${_msdos_probe_errors}" _msdos_probe_errors)
  message(STATUS "MS-DOS build: skipped, ${MSDOS_CXX} cannot build a -m16 program: ${_msdos_probe_errors}")
  return()
endif()

# ---- msdos_executable(NAME [OUTPUT_DIR dir] [TARGET target] [STACK bytes]
#                       [ASM_DEFINES ...] [DEFINES ...] SOURCES ...) -------
# Compiles the sources (.cpp with the C++ flags, .S with the assembler
# flags and -D of each ASM_DEFINES entry; -D of each DEFINES entry for
# both) together with the MS-DOS platform layer, links them with the linker
# script into NAME.elf with a stack of STACK bytes (default 4096), turns
# that into NAME.EXE and checks its header. Adds the target msdos_TARGET
# (TARGET defaults to NAME; part of "all" and of "msdos"), whose files
# msdos_target_file(TARGET EXE|ELF|STACK <out>) gives back.

add_custom_target(msdos ALL)

function(msdos_executable name)
  cmake_parse_arguments(ARG "" "OUTPUT_DIR;TARGET;STACK" "SOURCES;ASM_DEFINES;DEFINES" ${ARGN})
  if(NOT ARG_OUTPUT_DIR)
    set(ARG_OUTPUT_DIR ${MSDOS_OUTPUT_DIR})
  endif()
  if(NOT ARG_TARGET)
    set(ARG_TARGET ${name})
  endif()
  if(NOT ARG_STACK)
    set(ARG_STACK 4096)
  endif()
  list(TRANSFORM ARG_ASM_DEFINES PREPEND -D)
  list(TRANSFORM ARG_DEFINES PREPEND -D)
  list(APPEND ARG_ASM_DEFINES ${ARG_DEFINES})
  set(object_dir ${CMAKE_BINARY_DIR}/msdos-objects/${ARG_TARGET})
  set(include_flags -I${MSDOS_ROOT})

  set(objects "")
  foreach(source IN LISTS MSDOS_PLATFORM_SOURCES ARG_SOURCES)
    file(RELATIVE_PATH relative ${MSDOS_ROOT} ${source})
    string(REPLACE "../" "up/" relative "${relative}")
    set(object ${object_dir}/${relative}.o)
    get_filename_component(object_parent ${object} DIRECTORY)
    file(MAKE_DIRECTORY ${object_parent})
    if(source MATCHES "\\.S$")
      set(flags ${MSDOS_ASM_FLAGS} ${ARG_ASM_DEFINES})
    elseif(source MATCHES "/soft_double\\.cpp$")
      set(flags ${MSDOS_CXX_FLAGS} ${include_flags} ${ARG_DEFINES} ${MSDOS_SOFT_DOUBLE_FLAGS})
    else()
      set(flags ${MSDOS_CXX_FLAGS} ${include_flags} ${ARG_DEFINES})
    endif()
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${MSDOS_CXX} ${flags} -MD -MF ${object}.d -c ${source} -o ${object}
      DEPENDS ${source}
      DEPFILE ${object}.d
      COMMENT "MS-DOS: compiling ${relative} for ${ARG_TARGET}"
      VERBATIM)
    list(APPEND objects ${object})
  endforeach()

  set(elf ${object_dir}/${name}.elf)
  set(exe ${ARG_OUTPUT_DIR}/${name}.EXE)
  add_custom_command(
    OUTPUT ${exe} ${elf}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_OUTPUT_DIR}
    COMMAND ${MSDOS_CXX} ${MSDOS_CXX_FLAGS} ${MSDOS_LINK_FLAGS}
            -Wl,--defsym,STACK_SIZE=${ARG_STACK}
            -Wl,-Map,${object_dir}/${name}.map ${objects} -o ${elf}
    COMMAND ${MSDOS_OBJCOPY} -O binary -j .header -j .image ${elf} ${exe}
    COMMAND ${Python3_EXECUTABLE} ${MSDOS_ROOT}/tests/msdos/check_mz.py --quiet ${exe}
            --elf ${elf} --stack ${ARG_STACK}
    DEPENDS ${objects} ${MSDOS_LINKER_SCRIPT} ${MSDOS_ROOT}/tests/msdos/check_mz.py
    COMMENT "MS-DOS: linking ${exe}"
    VERBATIM)
  add_custom_target(msdos_${ARG_TARGET} DEPENDS ${exe})
  add_dependencies(msdos msdos_${ARG_TARGET})
  set_property(GLOBAL APPEND PROPERTY MSDOS_TARGETS ${ARG_TARGET})
  set_property(GLOBAL PROPERTY MSDOS_TARGET_${ARG_TARGET}_EXE ${exe})
  set_property(GLOBAL PROPERTY MSDOS_TARGET_${ARG_TARGET}_ELF ${elf})
  set_property(GLOBAL PROPERTY MSDOS_TARGET_${ARG_TARGET}_STACK ${ARG_STACK})
endfunction()

function(msdos_target_file target field out)
  get_property(value GLOBAL PROPERTY MSDOS_TARGET_${target}_${field})
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# ---- The programs -----------------------------------------------------------
# Each is the command frame, its start and the program's own sources, the
# same as the POSIX program of the record.

get_property(_msdos_programs GLOBAL PROPERTY VANTOR_PROGRAMS)
set(_msdos_built "")
foreach(program IN LISTS _msdos_programs)
  vantor_program_property(${program} DOS_NAME exe_name)
  vantor_program_property(${program} SOURCES program_sources)
  vantor_program_property(${program} DOS_STACK stack)
  msdos_executable(${exe_name} STACK ${stack}
    SOURCES ${VANTOR_FRAME_SOURCES} ${VANTOR_FRAME_ENTRY_SOURCES} ${program_sources})
  list(APPEND _msdos_built ${exe_name})
endforeach()
message(STATUS "MS-DOS build: ${_msdos_built} into ${MSDOS_OUTPUT_DIR}")

# The same programs, under the same names, as stack-measuring test builds
# in ${MSDOS_TEST_OUTPUT_DIR}/stack/ (targets msdos_NAME_STACK): each paints
# its stack at the start and notes the deepest byte written in word n (its
# place in the records, the global property MSDOS_STACK_SLOTS) of the
# BIOS's inter-application area at every end (start.S).
set(MSDOS_STACK_OUTPUT_DIR ${MSDOS_TEST_OUTPUT_DIR}/stack)
set(_msdos_stack_slot 0)
foreach(program IN LISTS _msdos_programs)
  vantor_program_property(${program} DOS_NAME exe_name)
  vantor_program_property(${program} SOURCES program_sources)
  vantor_program_property(${program} DOS_STACK stack)
  msdos_executable(${exe_name} OUTPUT_DIR ${MSDOS_STACK_OUTPUT_DIR} TARGET ${exe_name}_STACK
    STACK ${stack} DEFINES VANTOR_STACK_PROBE=${_msdos_stack_slot}
    SOURCES ${VANTOR_FRAME_SOURCES} ${VANTOR_FRAME_ENTRY_SOURCES} ${program_sources})
  set_property(GLOBAL APPEND PROPERTY MSDOS_STACK_SLOTS ${_msdos_stack_slot})
  math(EXPR _msdos_stack_slot "${_msdos_stack_slot} + 1")
endforeach()
if(_msdos_stack_slot GREATER 8)
  message(FATAL_ERROR "MS-DOS build: the stack measurement has words for 8 programs")
endif()

# ---- DOS-only test programs -------------------------------------------------

msdos_executable(SEAMTEST OUTPUT_DIR ${MSDOS_TEST_OUTPUT_DIR}
  SOURCES ${MSDOS_ROOT}/tests/msdos/seamtest.cpp ${MSDOS_ROOT}/frame/log_exp.cpp)
msdos_executable(KID OUTPUT_DIR ${MSDOS_TEST_OUTPUT_DIR}
  SOURCES ${MSDOS_ROOT}/tests/msdos/kid.cpp)
# The frame with a main routine that raises the traps the frame takes over.
msdos_executable(TRAPS OUTPUT_DIR ${MSDOS_TEST_OUTPUT_DIR}
  SOURCES ${VANTOR_FRAME_SOURCES} ${VANTOR_FRAME_ENTRY_SOURCES}
          ${MSDOS_ROOT}/tests/msdos/traps.cpp)
msdos_executable(HOOK OUTPUT_DIR ${MSDOS_TEST_OUTPUT_DIR}
  SOURCES ${MSDOS_ROOT}/tests/msdos/hook.cpp)
# TRAPS with the processor test forced to find an 8086 or an 80286, which
# no emulator here can be: the refusal path run for real.
foreach(processor 86 286)
  msdos_executable(OLD${processor} OUTPUT_DIR ${MSDOS_TEST_OUTPUT_DIR}
    ASM_DEFINES VANTOR_FORCE_PROCESSOR=${processor}
    SOURCES ${VANTOR_FRAME_SOURCES} ${VANTOR_FRAME_ENTRY_SOURCES}
            ${MSDOS_ROOT}/tests/msdos/traps.cpp)
endforeach()
# The seeded corpus of double operations, against its native twin.
msdos_executable(NUMBERS OUTPUT_DIR ${MSDOS_TEST_OUTPUT_DIR}
  SOURCES ${MSDOS_ROOT}/tests/msdos/numbers.cpp ${MSDOS_ROOT}/frame/log_exp.cpp)
