# SPDX-License-Identifier: MIT
# The packaging as a user meets it: the manual pages, make install, tools/deps.
# The manual pages as the README shows them (man -l on the source tree).
add_test(NAME ManualPages.SayWhatTheProgramsRead
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DVERSION=${PROJECT_VERSION}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/packaging/manual_pages.cmake)

# make install: stripped programs unless told to keep the symbols.
find_program(MAKE_PROGRAM NAMES make gmake)
if(MAKE_PROGRAM)
  add_test(NAME Install.ProgramsAreStrippedUnlessAskedNotTo
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/packaging/install_strip.sh ${PROJECT_SOURCE_DIR}
      ${CMAKE_BINARY_DIR})
endif()

# tools/deps, as a person waiting for apt-get sees it.
add_test(NAME Deps.SaysWhatEachStepDoes
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/packaging/deps_progress.sh ${PROJECT_SOURCE_DIR})
