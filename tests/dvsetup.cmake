# SPDX-License-Identifier: MIT
if(TARGET dvsetup)
  devaro_test(dvsetup_test dvsetup/dvsetup_test.cpp dvsetup/dvsetup_linux_test.cpp
    dvsetup/diskette_change_test.cpp dvsetup/damaged_diskette_test.cpp
    dvsetup/damaged_volume_test.cpp dvsetup/signal_flush_test.cpp dvsetup/image_formats_test.cpp
    platform/fat_image_kit.cpp)
  if(DEVARO_HAVE_LIBDSK)
    target_compile_definitions(dvsetup_test PRIVATE DEVARO_HAVE_LIBDSK=1)
  endif()
  target_compile_definitions(dvsetup_test PRIVATE DEVARO_SAMPLE_DIR="${PROJECT_SOURCE_DIR}/examples/sample")
  add_dependencies(dvsetup_test dvsetup sample_images)
endif()
