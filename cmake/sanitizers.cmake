# The sanitizer build: with VANTOR_SANITIZE=ON every target compiled and
# linked after this file is included runs under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the first report ends the process.
# Include it before the first target so that the frame, the platform, the
# programs and the tests all carry the checks.
option(VANTOR_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(VANTOR_SANITIZE)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    message(FATAL_ERROR "VANTOR_SANITIZE needs GCC or Clang, not ${CMAKE_CXX_COMPILER_ID}")
  endif()
  set(VANTOR_SANITIZE_FLAGS
      -fsanitize=address,undefined
      -fno-sanitize-recover=all
      -fno-omit-frame-pointer)
  add_compile_options(${VANTOR_SANITIZE_FLAGS})
  add_link_options(${VANTOR_SANITIZE_FLAGS})
  # The sanitizer runtimes cannot be linked statically: the programs are
  # linked dynamically in this build, whatever VANTOR_STATIC says.
  set(VANTOR_STATIC OFF)
  message(STATUS "Sanitizers: address, undefined (every finding is fatal)")

  # The tests of the sanitizer build itself look at every target, so they
  # are added when the top-level CMakeLists has been read to its end.
  function(vantor_add_sanitizer_tests)
    if(BUILD_TESTING)
      include(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../tests/sanitize/sanitize_tests.cmake)
    endif()
  endfunction()
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vantor_add_sanitizer_tests)
endif()
