# The x87 check build (-DVANTOR_X87_CHECK=ON, with the toolchain file
# cmake/toolchain-i686-x87.cmake): the POSIX programs for Linux on i686 with
# their floating point on the x87, the x87 set to 53-bit precision before
# main as the MS-DOS start-up sets it, and the MS-DOS platform's x87
# mathematics in place of the C library's. Its programs must give the same
# bytes as the normal build (tests/x87/check_x87.sh). Included from the
# top-level CMakeLists after the program records.
#
#   VANTOR_X87_PRECISION=64   the x87's full precision instead, as Linux
#                             starts a program: a harder test of the rule
#                             that every result is stored as a double (the
#                             x87 mathematics loads the 53-bit control word
#                             after each logarithm and exponential, as the
#                             MS-DOS programs rely on, so in Dipol what
#                             follows its first logarithm runs at 53 bits)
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
get_target_property(_x87_sources platform SOURCES)
list(TRANSFORM _x87_sources REPLACE "posix/posix_math\\.cpp$" "msdos/x87_math.cpp")
set_target_properties(platform PROPERTIES SOURCES "${_x87_sources}")
target_sources(posix_entry PRIVATE ${_x87_root}/tests/x87/x87_start.cpp)
set_source_files_properties(${_x87_root}/tests/x87/x87_start.cpp PROPERTIES
  COMPILE_DEFINITIONS VANTOR_X87_CONTROL_WORD=${_x87_control_word})
message(STATUS "x87 check build: ${VANTOR_X87_PRECISION}-bit x87 precision, "
               "the MS-DOS platform's x87 mathematics")
