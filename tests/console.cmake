# SPDX-License-Identifier: MIT
# The console: cell screen, keys and terminal output in-process; the screen
# primitives, installer screens and failure reports through test drivers run
# as programs, with no terminal and on a pseudo-terminal shown by libvterm.
find_path(VTERM_INCLUDE_DIR vterm.h)
find_library(VTERM_LIBRARY vterm)
if(NOT VTERM_INCLUDE_DIR OR NOT VTERM_LIBRARY)
  message(FATAL_ERROR "the terminal tests need libvterm (Debian: libvterm-dev); "
    "configure with -DBUILD_TESTING=OFF to build the programs alone")
endif()
add_library(vterm_terminal INTERFACE)
target_include_directories(vterm_terminal INTERFACE ${VTERM_INCLUDE_DIR})
target_link_libraries(vterm_terminal INTERFACE ${VTERM_LIBRARY})

set(screen_program_libs installer_screens install_reports console_screen platform_console_link platform_start
  platform_files)
add_executable(screen_driver terminal/screen_driver.cpp terminal/screen_dump.cpp)
target_link_libraries(screen_driver PRIVATE ${screen_program_libs})
add_executable(report_driver console/report_driver.cpp)
target_link_libraries(report_driver PRIVATE ${screen_program_libs})
set_target_properties(screen_driver report_driver PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

devaro_test(console_test console/teletype_test.cpp console/key_decode_test.cpp
  console/cp437_test.cpp console/no_console_test.cpp console/failure_reports_test.cpp
  terminal/pty_terminal.cpp)
target_link_libraries(console_test PRIVATE platform_console platform_noconsole vterm_terminal)

devaro_test(terminal_test terminal/render_test.cpp terminal/pty_terminal.cpp
  terminal/screen_dump.cpp terminal/screen_checks.cpp terminal/screen_test.cpp terminal/keys_and_ends_test.cpp
  terminal/stop_continue_test.cpp terminal/installation_test.cpp terminal/size_and_suspend_test.cpp
  terminal/wine_screens_test.cpp terminal/piped_keys_test.cpp
  terminal/wine_breaks_test.cpp terminal/wine_prompt_ends_test.cpp
  terminal/wine_small_window_test.cpp terminal/wine_short_names_test.cpp
  terminal/wine_ignored_break_test.cpp)
target_link_libraries(terminal_test PRIVATE platform_console platform_noconsole vterm_terminal)

target_compile_definitions(terminal_test PRIVATE DEVARO_SAMPLE_DIR="${PROJECT_SOURCE_DIR}/examples/sample")
if(TARGET dvsetup)
  add_dependencies(terminal_test dvsetup)
endif()

foreach(test console_test terminal_test)
  add_dependencies(${test} screen_driver report_driver)
  target_compile_definitions(${test} PRIVATE
    SCREEN_DRIVER="$<TARGET_FILE:screen_driver>" REPORT_DRIVER="$<TARGET_FILE:report_driver>")
endforeach()

# The test's own code page 437 table is what its generator writes.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME cp437_glyphs_generated
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/console/make_cp437_glyphs.py --check)
