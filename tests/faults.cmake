# SPDX-License-Identifier: MIT
# Fault injection: each program with its file calls failed one at a time
# under strace. CTest runs a bounded sample of each; the whole matrix is
# tests/faults/run_all.sh. Skipped (status 77) where strace cannot trace or
# the program is not built.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
foreach(scenario restamp dvupdate dvsetup)
  if(TARGET ${scenario})
    add_test(NAME faults_${scenario}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/faults/fault_matrix.py
                     --bin ${CMAKE_BINARY_DIR}/bin --scenario ${scenario} --quick --jobs 4)
    set_tests_properties(faults_${scenario} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
  endif()
endforeach()
