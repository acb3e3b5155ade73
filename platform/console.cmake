# SPDX-License-Identifier: MIT
# The console: the 25x80 cell screen on the controlling terminal (on
# Windows, the console), the video and keyboard services. Programs with a
# screen link platform_console_link (in place of platform_noconsole), which
# brings platform_console.
add_library(platform_console STATIC
  ${CMAKE_CURRENT_LIST_DIR}/cell_screen.cpp ${CMAKE_CURRENT_LIST_DIR}/kbd_calls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/key_decode.cpp ${CMAKE_CURRENT_LIST_DIR}/screen_render.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vio_calls.cpp)
if(WIN32)
  target_sources(platform_console PRIVATE ${CMAKE_CURRENT_LIST_DIR}/win32/win32_console.cpp)
else()
  target_sources(platform_console PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/posix/terminal.cpp ${CMAKE_CURRENT_LIST_DIR}/posix/terminal_keys.cpp)
endif()
target_link_libraries(platform_console PUBLIC platform_files)

add_library(platform_console_link OBJECT ${CMAKE_CURRENT_LIST_DIR}/console_link.cpp)
target_link_libraries(platform_console_link PUBLIC platform_console)
