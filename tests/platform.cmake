# SPDX-License-Identifier: MIT
devaro_test(platform_test platform/paths_test.cpp platform/files_test.cpp
  platform/copy_temporary_test.cpp platform/host_boundary_test.cpp platform/name_table_test.cpp
  platform/look_ahead_test.cpp)
target_link_libraries(platform_test PRIVATE platform_files platform_noconsole)
devaro_test(fat_volume_test platform/fat_volume_test.cpp platform/fat_image_kit.cpp)
target_link_libraries(fat_volume_test PRIVATE platform_files platform_noconsole)
devaro_test(fat_services_test platform/fat_services_test.cpp platform/fat_image_kit.cpp)
target_link_libraries(fat_services_test PRIVATE platform_files platform_noconsole)
