# SPDX-License-Identifier: MIT
# The layering of the sources, read from the files themselves
# (layering/check_layers.py, whose table holds the order of the layers):
# which folder includes which, that no folders include each other in a
# circle, where the hosts' headers are included, the sizes of files and
# functions, and that each library links only the layers below its own.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
foreach(check IN ITEMS includes circles hosts sizes links)
  set(name_includes EachFolderIncludesOnlyTheLayersBelowIt)
  set(name_circles NoFoldersIncludeEachOtherInACircle)
  set(name_hosts HostHeadersOnlyInTheirHostFolders)
  set(name_sizes NoFileOver300LinesNoFunctionOver60)
  set(name_links EachLibraryLinksOnlyTheLayersBelowIt)
  add_test(NAME Layering.${name_${check}}
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/layering/check_layers.py
      ${PROJECT_SOURCE_DIR} ${check})
endforeach()

# The check itself, on small trees of its own with each way up planted.
add_test(NAME Layering.TheCheckFindsEachWayUp
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/layering/check_layers_test.py)
include(${CMAKE_CURRENT_SOURCE_DIR}/layering/layer_links.cmake)
