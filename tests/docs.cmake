# SPDX-License-Identifier: MIT
# The manual pages as the README shows them (man -l on the source tree).
add_test(NAME ManualPages.SayWhatTheProgramsRead
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DVERSION=${PROJECT_VERSION}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/docs/manual_pages.cmake)
