# SPDX-License-Identifier: MIT
# libdsk, where the build finds it, reads the diskette image formats other
# than raw (ImageDisk, CopyQM, TeleDisk, ...); DEVARO_LIBDSK=OFF leaves it
# out, and without it only raw images are read. On Linux the system's
# (libdsk4-dev); on Windows the DLL tools/libdsk-windows cross-builds into
# build-deps/libdsk-win64 of the tree (tools/deps windows, which make windows
# runs, does), shipped beside the programs with its licence and source's
# name (copied into the build's libdsk/). Sets DEVARO_HAVE_LIBDSK.
option(DEVARO_LIBDSK "Read the diskette image formats of libdsk where it is found" ON)
if(DEVARO_LIBDSK AND WIN32)
  set(libdsk_prefix ${PROJECT_SOURCE_DIR}/build-deps/libdsk-win64)
  find_path(LIBDSK_INCLUDE_DIR libdsk.h PATHS ${libdsk_prefix}/include NO_DEFAULT_PATH
    NO_CMAKE_FIND_ROOT_PATH)
  find_library(LIBDSK_LIBRARY NAMES libdsk.dll.a PATHS ${libdsk_prefix}/lib NO_DEFAULT_PATH
    NO_CMAKE_FIND_ROOT_PATH)
  find_file(LIBDSK_DLL libdsk-4.dll PATHS ${libdsk_prefix}/bin NO_DEFAULT_PATH
    NO_CMAKE_FIND_ROOT_PATH)
elseif(DEVARO_LIBDSK)
  find_path(LIBDSK_INCLUDE_DIR libdsk.h)
  find_library(LIBDSK_LIBRARY dsk)
endif()
if(DEVARO_LIBDSK AND LIBDSK_INCLUDE_DIR AND LIBDSK_LIBRARY AND (LIBDSK_DLL OR NOT WIN32))
  set(DEVARO_HAVE_LIBDSK ON CACHE INTERNAL "libdsk is linked")
  message(STATUS "libdsk: ${LIBDSK_LIBRARY}: images of its formats are read")
else()
  set(DEVARO_HAVE_LIBDSK OFF CACHE INTERNAL "libdsk is linked")
  message(STATUS "libdsk not found: only raw diskette images are read")
endif()
