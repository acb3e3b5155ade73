# SPDX-License-Identifier: MIT
# The process and its host: standard streams, lost output, fatal signals and
# the ends, run as the real programs and in-process.
add_executable(temporary_driver process/temporary_driver.cpp)
target_link_libraries(temporary_driver PRIVATE platform_start platform_files platform_noconsole)
set_target_properties(temporary_driver PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

devaro_test(process_test process/streams_test.cpp process/signals_test.cpp process/ends_test.cpp
  process/interrupt_ignored_test.cpp)
target_link_libraries(process_test PRIVATE common_files platform_files platform_noconsole)
add_dependencies(process_test temporary_driver restamp dvupdate)
if(TARGET dvsetup)
  add_dependencies(process_test dvsetup)
endif()
target_compile_definitions(process_test PRIVATE
  TEMPORARY_DRIVER="$<TARGET_FILE:temporary_driver>"
  DEVARO_SAMPLE_DIR="${PROJECT_SOURCE_DIR}/examples/sample")
