devaro_test(platform_test platform/paths_test.cpp platform/files_test.cpp
  platform/copy_temporary_test.cpp)
target_link_libraries(platform_test PRIVATE platform_files platform_noconsole)
