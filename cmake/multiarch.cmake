# VANTOR_MULTIARCH: the target's Debian multiarch name (x86_64-linux-gnu,
# aarch64-linux-gnu, arm-linux-gnueabihf, arm-linux-gnueabi), from the
# compiler. Debian's musl for the target lies under it (musl.cmake), and so
# does FBB's PG folder that the node examples name (node/install.cmake).
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-multiarch
  OUTPUT_VARIABLE VANTOR_MULTIARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT VANTOR_MULTIARCH)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
    OUTPUT_VARIABLE VANTOR_MULTIARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
