# The record of a program: vantor_program() is the one place that names a
# program, its folder, its sources, its MS-DOS name and its case tables.
# Everything else (the MS-DOS build, install, the tests, vantor-host's list
# of offered programs) loops over the records:
#
#   vantor_program(NAME Echo DOS_NAME ECHO FOLDER echo
#                  SOURCES main.cpp usage.cpp ...     relative to FOLDER
#                  CASES tests/cases/echo.cases       run on POSIX (and on
#                                                     MS-DOS unless DOS_CASES)
#                  [DOS_CASES tests/msdos/x.cases]    MS-DOS table instead
#                  [PROCESS_TESTS tests/x/test_y.py]  further process tests
#                  [READS_CONFIG]                     reads config.run beside
#                                                     its real program file
#                  [REALS]                            computes real numbers:
#                                                     the x87 check and the
#                                                     MS-DOS corpus run it;
#                                                     without it the MS-DOS
#                                                     program must link no
#                                                     soft double routine
#                  [DOS_STACK bytes]                  the MS-DOS stack
#                                                     (default 4096)
#                  [DOS_MEMORY bytes]                 the most memory the
#                                                     MS-DOS program may hold
#                  [SYSCALLS tests/target/x.txt])     the system calls of one
#                                                     run of the musl build
#
# Read back with vantor_program_property(<name> <field> <out>), fields
# DOS_NAME, FOLDER, SOURCES (absolute), CASES, DOS_CASES, PROCESS_TESTS,
# READS_CONFIG, REALS, DOS_STACK, DOS_MEMORY, SYSCALLS;
# the names in record order are the global property VANTOR_PROGRAMS.

# The programs' C library: musl where it can be used (VANTOR_MUSL).
include(${CMAKE_CURRENT_LIST_DIR}/musl.cmake)

# vantor_frame_executable(NAME SOURCES...): an executable of the frame with
# the POSIX process entry: the programs and the frame's test probe.
function(vantor_frame_executable name)
  if(VANTOR_MUSL_IN_USE)
    vantor_musl_executable(${name} ${ARGN})
    return()
  endif()
  add_executable(${name} ${ARGN} $<TARGET_OBJECTS:posix_entry>)
  target_link_libraries(${name} PRIVATE vantor_core frame)
  if(VANTOR_STATIC)
    target_link_options(${name} PRIVATE -static)
  endif()
endfunction()

function(vantor_program)
  cmake_parse_arguments(ARG "READS_CONFIG;REALS"
                        "NAME;DOS_NAME;FOLDER;DOS_STACK;DOS_MEMORY;SYSCALLS"
                        "SOURCES;CASES;DOS_CASES;PROCESS_TESTS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "vantor_program(${ARG_NAME}): unknown ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  foreach(required NAME DOS_NAME FOLDER SOURCES CASES)
    if(NOT ARG_${required})
      message(FATAL_ERROR "vantor_program: ${required} is missing")
    endif()
  endforeach()
  list(TRANSFORM ARG_SOURCES PREPEND "${CMAKE_SOURCE_DIR}/${ARG_FOLDER}/")
  foreach(table IN LISTS ARG_CASES ARG_DOS_CASES ARG_PROCESS_TESTS ARG_SYSCALLS)
    if(NOT EXISTS "${CMAKE_SOURCE_DIR}/${table}")
      message(FATAL_ERROR "vantor_program(${ARG_NAME}): ${table} does not exist")
    endif()
  endforeach()

  vantor_frame_executable(${ARG_NAME} ${ARG_SOURCES})

  set_property(GLOBAL APPEND PROPERTY VANTOR_PROGRAMS ${ARG_NAME})
  foreach(field DOS_NAME FOLDER SOURCES CASES DOS_CASES PROCESS_TESTS READS_CONFIG REALS
                DOS_STACK DOS_MEMORY SYSCALLS)
    set_property(GLOBAL PROPERTY VANTOR_PROGRAM_${ARG_NAME}_${field} "${ARG_${field}}")
  endforeach()
endfunction()

function(vantor_program_property name field out)
  get_property(value GLOBAL PROPERTY VANTOR_PROGRAM_${name}_${field})
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# vantor_program_test_arguments(<out>): "--program NAME=PATH" for every
# program, the form in which the test scripts are told where they are.
function(vantor_program_test_arguments out)
  get_property(programs GLOBAL PROPERTY VANTOR_PROGRAMS)
  set(arguments "")
  foreach(program IN LISTS programs)
    list(APPEND arguments --program ${program}=$<TARGET_FILE:${program}>)
  endforeach()
  set(${out} ${arguments} PARENT_SCOPE)
endfunction()

# vantor_program_list(): called once after the last record. Makes the
# INTERFACE library vantor_program_list, whose generated header
# project_programs.h gives the hosted tools (vantor-host, vantor-node) the
# programs they offer, kProjectPrograms in record order, and which builds
# the programs before a tool that links it.
function(vantor_program_list)
  get_property(programs GLOBAL PROPERTY VANTOR_PROGRAMS)
  list(TRANSFORM programs REPLACE "(.+)" "\"\\1\"" OUTPUT_VARIABLE quoted)
  list(JOIN quoted ", " VANTOR_PROGRAM_LIST)
  set(folder ${CMAKE_BINARY_DIR}/generated)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/project_programs.h.in
                 ${folder}/project_programs.h @ONLY)
  add_library(vantor_program_list INTERFACE)
  target_include_directories(vantor_program_list INTERFACE ${folder})
  add_dependencies(vantor_program_list ${programs})
endfunction()
