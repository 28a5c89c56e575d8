# vantor-agw's sources, named once for the tool (agw/CMakeLists.txt) and
# the fuzz target, which drives the bridge's rules without the system.
#   VANTOR_AGW_LOGIC_SOURCES   the frame reader, the address and the bridge,
#                              with the call-sign rule and the formatter of
#                              vantor-node that they share
#   VANTOR_AGW_SYSTEM_SOURCES  sockets, sessions and main()
get_filename_component(_vantor_agw_dir "${CMAKE_CURRENT_LIST_DIR}" ABSOLUTE)
set(VANTOR_AGW_LOGIC_SOURCES
  ${_vantor_agw_dir}/frame.cpp
  ${_vantor_agw_dir}/address.cpp
  ${_vantor_agw_dir}/bridge.cpp
  ${_vantor_agw_dir}/../node/words.cpp
  ${_vantor_agw_dir}/../node/format_text.cpp)
set(VANTOR_AGW_SYSTEM_SOURCES
  ${_vantor_agw_dir}/system_bridge.cpp
  ${_vantor_agw_dir}/main.cpp
  ${_vantor_agw_dir}/../hosted/close_descriptors.cpp)
