# The x87 check build (-DVANTOR_X87_CHECK=ON, with the toolchain file
# cmake/toolchain-i686-x87.cmake): the POSIX programs for Linux on i686 with
# their floating point on the x87, the x87 set to 53-bit precision before
# main, where it rounds every operation as an IEEE double unit does. Its
# programs must give the same bytes as the normal build
# (tests/x87/check_x87.sh): the rule that every result of the real type,
# and every step of the shared logarithm and exponential, is stored as a
# double holds on an FPU with wider registers. Included from the top-level
# CMakeLists after the program records.
#
#   VANTOR_X87_PRECISION=64   the x87's full precision instead, as Linux
#                             starts a program: each result is then rounded
#                             twice (to 64 bits, then to 53 when stored),
#                             which may move a last bit but must not move a
#                             printed digit
option(VANTOR_X87_CHECK "Build the programs as the x87 check build (i686 Linux, x87)" OFF)
if(NOT VANTOR_X87_CHECK)
  return()
endif()
set(VANTOR_X87_PRECISION 53 CACHE STRING "Precision control of the x87 check build: 53 or 64 bits")
set_property(CACHE VANTOR_X87_PRECISION PROPERTY STRINGS 53 64)
if(VANTOR_X87_PRECISION STREQUAL "53")
  set(_x87_control_word 0x027F)
elseif(VANTOR_X87_PRECISION STREQUAL "64")
  set(_x87_control_word 0x037F)
else()
  message(FATAL_ERROR "VANTOR_X87_PRECISION is 53 or 64, not ${VANTOR_X87_PRECISION}")
endif()
if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^i[3-6]86$")
  message(FATAL_ERROR "VANTOR_X87_CHECK needs an i686 toolchain (cmake/toolchain-i686-x87.cmake)")
endif()

get_filename_component(_x87_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
target_sources(posix_entry PRIVATE ${_x87_root}/tests/x87/x87_start.cpp)
set_source_files_properties(${_x87_root}/tests/x87/x87_start.cpp PROPERTIES
  COMPILE_DEFINITIONS VANTOR_X87_CONTROL_WORD=${_x87_control_word})
message(STATUS "x87 check build: ${VANTOR_X87_PRECISION}-bit x87 precision")

# The programs of the check are those whose record says REALS: the target
# x87_programs builds them, and x87_programs.txt in the build folder names
# each with its case table (NAME=TABLE, one a line) for the check script.
get_property(_x87_records GLOBAL PROPERTY VANTOR_PROGRAMS)
set(_x87_list "")
add_custom_target(x87_programs)
foreach(program IN LISTS _x87_records)
  vantor_program_property(${program} REALS reals)
  if(reals)
    vantor_program_property(${program} CASES table)
    string(APPEND _x87_list "${program}=${_x87_root}/${table}\n")
    add_dependencies(x87_programs ${program})
  endif()
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/x87_programs.txt "${_x87_list}")
