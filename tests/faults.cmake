# SPDX-License-Identifier: MIT
# Fault injection: each program with its file calls failed one at a time
# under strace. CTest runs a bounded sample of each; the whole matrix is
# tests/faults/run_all.sh. Skipped (status 77) only where the host tool
# strace is missing or cannot trace, saying which; a program that is not
# there to be run fails.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
foreach(scenario restamp dvupdate dvsetup)
  if(TARGET ${scenario})
    add_test(NAME faults_${scenario}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/faults/fault_matrix.py
                     --bin ${CMAKE_BINARY_DIR}/bin --scenario ${scenario} --quick --jobs 4)
    set_tests_properties(faults_${scenario} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
  endif()
endforeach()
add_test(NAME faults_verdicts
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/faults/verdict_test.py)
