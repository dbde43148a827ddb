# Very deep and very large inputs for every program, made by deep_inputs.sh:
# each run must end with its output or a clear message, never with a stack
# overflow. The cases that take a few seconds run here; the heavier ones
# (ast-plus, ast-statements, ast-paren-form, ins-long) run with
#   bash tests/fuzz/deep_inputs.sh BUILD/bin
set(brem_deep_cases brm-parens brm-blocks brm-huge ast-minus ast-blocks ast-unknown
    ast-unclosed irp-binop irp-seq irp-unknown ins-templist ins-unknown)
foreach(case IN LISTS brem_deep_cases)
  add_test(NAME deep/${case}
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/deep_inputs.sh ${CMAKE_BINARY_DIR}/bin ${case})
  # One at a time: a case may take a few GiB, more under the sanitizers.
  set_tests_properties(deep/${case} PROPERTIES RESOURCE_LOCK brem_deep_inputs)
  if(BREM_SANITIZE OR BREM_FUZZ)
    # The sanitizers reserve far more address space than any limit would let
    # through; the programs keep their trees until they exit, by design.
    set_tests_properties(deep/${case} PROPERTIES ENVIRONMENT "DEEP_VMEM_MB=0;ASAN_OPTIONS=detect_leaks=0")
  endif()
endforeach()
