# The release version, named once in project(VERSION ...), for the hosted
# tools: a generated header vantor_version.h behind the INTERFACE library
# vantor_version. A hosted tool links it and prints VANTOR_VERSION_LINE("name")
# for --version. The remote-command programs never print it: their output
# is fixed.
configure_file(${CMAKE_CURRENT_LIST_DIR}/vantor_version.h.in
               ${CMAKE_BINARY_DIR}/generated/version/vantor_version.h @ONLY)
if(NOT TARGET vantor_version)
  add_library(vantor_version INTERFACE)
  target_include_directories(vantor_version INTERFACE ${CMAKE_BINARY_DIR}/generated/version)
endif()
