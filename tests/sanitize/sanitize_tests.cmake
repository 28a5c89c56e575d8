# Tests of the sanitizer build itself, included by cmake/sanitizers.cmake at
# the end of the top-level CMakeLists when VANTOR_SANITIZE is ON: deliberate faults must stop a program with the
# sanitizer's report, and the frame, the platform, the programs and the unit
# tests must all carry the checks.
add_executable(sanitizer_canary ${CMAKE_CURRENT_LIST_DIR}/sanitizer_canary.cpp)
set_target_properties(sanitizer_canary PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

add_test(NAME sanitize_heap_overflow COMMAND sanitizer_canary heap)
set_tests_properties(sanitize_heap_overflow PROPERTIES
  PASS_REGULAR_EXPRESSION "AddressSanitizer: heap-buffer-overflow"
  FAIL_REGULAR_EXPRESSION "survived")
add_test(NAME sanitize_undefined_shift COMMAND sanitizer_canary shift)
set_tests_properties(sanitize_undefined_shift PROPERTIES
  PASS_REGULAR_EXPRESSION "runtime error: shift exponent"
  FAIL_REGULAR_EXPRESSION "survived")

get_property(programs GLOBAL PROPERTY VANTOR_PROGRAMS)
set(instrumented "")
foreach(target IN LISTS programs ITEMS frame platform frame_unit_test frame_probe
                                      soft_double_proof log_exp_proof)
  list(APPEND instrumented $<TARGET_FILE:${target}>)
endforeach()
add_test(NAME sanitize_everything_instrumented
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_instrumented.sh ${instrumented})
