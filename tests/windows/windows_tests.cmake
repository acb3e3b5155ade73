# SPDX-License-Identifier: MIT
# The tests of the Windows build, run under wine (make windows-test): the
# programs as .exe files in temporary directories, and the parts of the
# platform that are the same code on both hosts.
devaro_test(win_programs_test common/help_version_test.cpp windows/programs_test.cpp)
target_compile_definitions(win_programs_test PRIVATE DEVARO_VERSION="${PROJECT_VERSION}")
add_dependencies(win_programs_test dvsetup dvupdate restamp)

devaro_test(win_units_test sortorder/sort_code_test.cpp console/teletype_test.cpp
  console/key_decode_test.cpp console/cp437_test.cpp)
target_link_libraries(win_units_test PRIVATE sortorder platform_console platform_noconsole)

# The sample, its images and the Linux build's output for it, beside the tests.
file(COPY ${PROJECT_SOURCE_DIR}/examples/sample DESTINATION ${CMAKE_BINARY_DIR}/tests)
configure_file(${CMAKE_CURRENT_LIST_DIR}/sample_install.out ${CMAKE_BINARY_DIR}/tests/sample_install.out
  COPYONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/tests/DISK1.IMG ${CMAKE_BINARY_DIR}/tests/DISK2.IMG
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/make_sample_images.sh ${PROJECT_SOURCE_DIR}/examples/sample
    ${CMAKE_BINARY_DIR}/tests
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_sample_images.sh
  COMMENT "The sample's diskette images")
add_custom_target(sample_images ALL DEPENDS ${CMAKE_BINARY_DIR}/tests/DISK1.IMG)
add_dependencies(win_programs_test sample_images)

# make windows-dist's zip, unpacked and run under wine.
find_program(MANDOC_PROGRAM mandoc)
if(MANDOC_PROGRAM)
  add_test(NAME WindowsDist.TheZipUnpacksAndRuns
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/dist_test.sh ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR})
endif()
