# SPDX-License-Identifier: MIT
# The layering of the sources, read from the files themselves
# (layering/check_layers.py): which folder includes which, where the hosts'
# headers are included, the sizes of files and functions, and that no
# library beneath the programs links a program's library.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
foreach(check IN ITEMS includes hosts sizes links)
  set(name_includes EachFolderIncludesOnlyTheLayersItsRuleNames)
  set(name_hosts HostHeadersOnlyInTheirHostFolders)
  set(name_sizes NoFileOver300LinesNoFunctionOver60)
  set(name_links NoLibraryLinksAProgramsLibrary)
  add_test(NAME Layering.${name_${check}}
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/layering/check_layers.py
      ${PROJECT_SOURCE_DIR} ${check})
endforeach()
