# SPDX-License-Identifier: MIT
# The subsystems' layering: the libraries beneath the programs never include
# or link a program's code.
add_test(NAME Layering.NoLibraryReachesUpIntoAProgram
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/layering/check_layers.cmake)
