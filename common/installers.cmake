# SPDX-License-Identifier: MIT
# The installers' failure reports and file copying, linked by dvsetup and
# dvupdate only.
add_library(install_reports STATIC install_failures.cpp file_copy.cpp)
target_link_libraries(install_reports PUBLIC common_files console_screen)
