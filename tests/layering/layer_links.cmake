# SPDX-License-Identifier: MIT
# The linker's half of the layering: each layer's library linked whole into
# a program of its own, with nothing but what the library links itself (the
# layers below it) and the console's seam. A call from a layer to one above
# it is then an undefined reference, and the build fails on it. (Linked
# into a program, an upward call can still link: the layer above is there.)
if(CMAKE_VERSION VERSION_LESS 3.24)
  message(STATUS "CMake ${CMAKE_VERSION} cannot link a library whole: the layers' links are not checked")
  return()
endif()
set(layer_link_main ${CMAKE_BINARY_DIR}/layer_link_main.cpp)
file(WRITE ${layer_link_main} "int main() { return 0; }\n")
foreach(library IN ITEMS platform_base platform_signals platform_media platform_drives
    platform_process platform_os2 common_files sortorder restamp_args
    platform_console console_screen installer_screens install_reports addon_directory)
  if(NOT TARGET ${library})
    continue()
  endif()
  add_executable(layer_links_${library} ${layer_link_main})
  set_target_properties(layer_links_${library} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/layer_links)
  target_link_libraries(layer_links_${library} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${library}>")
  # The console's seam: its own side where the library stands on the
  # console, the side of programs without one below it.
  get_target_property(link_console ${library} LINK_LIBRARIES)
  # (Its objects, not its library, which links the console once more.)
  if(library STREQUAL platform_console OR "${link_console}" MATCHES "console_screen|platform_console")
    target_sources(layer_links_${library} PRIVATE $<TARGET_OBJECTS:platform_console_link>)
  else()
    target_sources(layer_links_${library} PRIVATE $<TARGET_OBJECTS:platform_noconsole>)
  endif()
endforeach()
# The start check runs in every program: it is linked with the layer it
# belongs to.
if(TARGET layer_links_platform_process)
  target_sources(layer_links_platform_process PRIVATE $<TARGET_OBJECTS:platform_start>)
endif()
