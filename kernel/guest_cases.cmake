# Included by ctest when it starts (see CMakeLists.txt, which sets
# guest_tests, check_case and guest_log): a kernel.<case> entry for each
# case that the guest's GoogleTest binaries list, read from the guest's log.
foreach(binary IN LISTS guest_tests)
  execute_process(COMMAND "${binary}" --gtest_list_tests OUTPUT_VARIABLE listing
                  RESULT_VARIABLE status ERROR_QUIET)
  get_filename_component(short "${binary}" NAME)
  if(NOT status EQUAL 0)
    add_test(kernel.${short}.cases sh -c "echo 'cannot list the cases of ${binary}: build first'; exit 1")
    set_tests_properties(kernel.${short}.cases PROPERTIES LABELS kernel)
    continue()
  endif()
  # "Suite." lines, then "  case" lines; both may have a "  # GetParam() = ..." comment.
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #]+\\.)")
      set(suite "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^  ([^ #]+)")
      set(name "${suite}${CMAKE_MATCH_1}")
      if(name MATCHES "DISABLED_")
        continue()
      endif()
      add_test(kernel.${name} "${check_case}" "${guest_log}" "${name}")
      set_tests_properties(kernel.${name} PROPERTIES LABELS kernel FIXTURES_REQUIRED kernel_guest)
    endif()
  endforeach()
endforeach()
