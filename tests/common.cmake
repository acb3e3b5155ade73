# SPDX-License-Identifier: MIT
devaro_test(common_test common/file_access_test.cpp sortorder/sort_code_test.cpp)
target_link_libraries(common_test PRIVATE sortorder common_files platform_files platform_noconsole)

devaro_test(file_copy_test common/file_copy_test.cpp)
target_link_libraries(file_copy_test PRIVATE install_reports platform_console_link platform_files)

# What the programs share: --help and --version, the installers' base file.
devaro_test(all_programs_test common/help_version_test.cpp common/base_file_test.cpp
  common/host_help_test.cpp)
target_compile_definitions(all_programs_test PRIVATE DEVARO_VERSION="${PROJECT_VERSION}")
foreach(program dvsetup dvupdate restamp)
  if(TARGET ${program})
    add_dependencies(all_programs_test ${program})
  endif()
endforeach()
