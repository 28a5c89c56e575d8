# The hosted library: what vantor-host and vantor-node share to start a
# program (spawn and wait, the descriptors kept back, the descendants
# ended, the link's send queue watched) and to find it beside themselves. Its
# headers exit_codes.h, cut_words.h, same_letters.h and program_end.h need
# no source. Not a library target: each tool compiles these files with its own
# flags (musl's headers where the tool links against musl), so the list is
# named once here for both and for the fuzz build.
#   VANTOR_HOSTED_SOURCES  the library's sources
get_filename_component(_vantor_hosted_dir "${CMAKE_CURRENT_LIST_DIR}" ABSOLUTE)
set(VANTOR_HOSTED_SOURCES
  ${_vantor_hosted_dir}/spawn_and_wait.cpp
  ${_vantor_hosted_dir}/close_descriptors.cpp
  ${_vantor_hosted_dir}/descendants.cpp
  ${_vantor_hosted_dir}/queue_watch.cpp
  ${_vantor_hosted_dir}/program_beside.cpp)
