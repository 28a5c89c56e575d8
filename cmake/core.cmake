# The freestanding core, named once for every build that compiles it (the
# POSIX programs, the MS-DOS programs, the fuzz targets):
#   vantor_core                 INTERFACE library: the core's flags (no
#                               exceptions, no RTTI) and the include root
#   VANTOR_FRAME_SOURCES        the frame's library part
#   VANTOR_FRAME_ENTRY_SOURCES  the frame's start (frameMain), programs only
get_filename_component(_vantor_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

set(VANTOR_CORE_FLAGS -fno-exceptions -fno-rtti)
if(NOT TARGET vantor_core)
  add_library(vantor_core INTERFACE)
  target_compile_options(vantor_core INTERFACE ${VANTOR_CORE_FLAGS})
  target_include_directories(vantor_core INTERFACE ${_vantor_root})
endif()
set(VANTOR_FRAME_SOURCES
  ${_vantor_root}/frame/text.cpp
  ${_vantor_root}/frame/words.cpp
  ${_vantor_root}/frame/console_out.cpp
  ${_vantor_root}/frame/stops.cpp
  ${_vantor_root}/frame/credit.cpp
  ${_vantor_root}/frame/real.cpp
  ${_vantor_root}/frame/log_exp.cpp
  ${_vantor_root}/frame/fault_handler.cpp
  ${_vantor_root}/frame/parse_real.cpp
  ${_vantor_root}/frame/format_number.cpp
  ${_vantor_root}/frame/decimal_digits.cpp
  ${_vantor_root}/frame/value_line.cpp)
set(VANTOR_FRAME_ENTRY_SOURCES ${_vantor_root}/frame/frame_main.cpp)
