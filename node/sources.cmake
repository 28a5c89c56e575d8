# vantor-node's sources, named once for the two builds that compile them:
# the adapter itself (node/CMakeLists.txt) and the fuzz targets, which run
# the forms and the session against ports in memory.
#   VANTOR_NODE_LOGIC_SOURCES   the options, the forms, the session and its
#                               line reader, the start, the log lines and
#                               the station's check:
#                               everything that meets the world only
#                               through node/ports.h
#   VANTOR_NODE_SYSTEM_SOURCES  the real ports and survey and main(), with the hosted
#                               library (hosted/sources.cmake)
get_filename_component(_vantor_node_dir "${CMAKE_CURRENT_LIST_DIR}" ABSOLUTE)
include(${CMAKE_CURRENT_LIST_DIR}/../hosted/sources.cmake)
set(VANTOR_NODE_LOGIC_SOURCES
  ${_vantor_node_dir}/adapter.cpp
  ${_vantor_node_dir}/settings.cpp
  ${_vantor_node_dir}/settings_file.cpp
  ${_vantor_node_dir}/words.cpp
  ${_vantor_node_dir}/ports.cpp
  ${_vantor_node_dir}/format_text.cpp
  ${_vantor_node_dir}/start.cpp
  ${_vantor_node_dir}/journal.cpp
  ${_vantor_node_dir}/call_form.cpp
  ${_vantor_node_dir}/fbb_form.cpp
  ${_vantor_node_dir}/session.cpp
  ${_vantor_node_dir}/line_reader.cpp
  ${_vantor_node_dir}/check.cpp
  ${_vantor_node_dir}/../agw/address.cpp)
set(VANTOR_NODE_SYSTEM_SOURCES
  ${_vantor_node_dir}/system_ports.cpp
  ${_vantor_node_dir}/system_survey.cpp
  ${_vantor_node_dir}/peer_backlog.cpp
  ${_vantor_node_dir}/agw_start.cpp
  ${_vantor_node_dir}/main.cpp
  ${VANTOR_HOSTED_SOURCES})
