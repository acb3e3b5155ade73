# SPDX-License-Identifier: MIT
# The tests of the Windows build, run under wine (make windows-test): the
# program tests both hosts share and the Windows programs' own cases, the
# programs as .exe files in temporary directories; and the parts of the
# platform that are the same code on both hosts.
devaro_test(win_programs_test common/help_version_test.cpp common/base_file_test.cpp
  common/host_help_test.cpp
  restamp/restamp_test.cpp dvupdate/dvupdate_test.cpp dvsetup/dvsetup_test.cpp
  windows/programs_test.cpp windows/drive_lists_test.cpp)
target_compile_definitions(win_programs_test PRIVATE DEVARO_VERSION="${PROJECT_VERSION}")
if(DEVARO_HAVE_LIBDSK)
  target_compile_definitions(win_programs_test PRIVATE DEVARO_HAVE_LIBDSK=1)
endif()
add_dependencies(win_programs_test dvsetup dvupdate restamp sample_images)

devaro_test(win_units_test sortorder/sort_code_test.cpp console/teletype_test.cpp
  console/key_decode_test.cpp console/cp437_test.cpp windows/host_tables_test.cpp
  windows/start_retry_test.cpp)
target_link_libraries(win_units_test PRIVATE sortorder platform_console platform_noconsole)
add_dependencies(win_units_test restamp)

# A launcher that starts a program with Ctrl+C disabled, for the console
# tests under wine (tests/terminal, run from the Linux build).
add_executable(ctrl_c_disabled windows/ctrl_c_disabled.cpp)
set_target_properties(ctrl_c_disabled PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

# The durable copy's flush, seen in wine's relay trace.
add_test(NAME WindowsCopy.TheNewFileIsFlushedBeforeItsRename
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/flush_test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(WindowsCopy.TheNewFileIsFlushedBeforeItsRename PROPERTIES SKIP_RETURN_CODE 77)

# make windows-dist's zip, unpacked and run under wine.
find_program(MANDOC_PROGRAM mandoc)
if(MANDOC_PROGRAM)
  add_test(NAME WindowsDist.TheZipUnpacksAndRuns
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/dist_test.sh ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR})
endif()

# Each layer's library linked whole with the layers below it only.
include(${CMAKE_CURRENT_LIST_DIR}/../layering/layer_links.cmake)
