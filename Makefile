# SPDX-License-Identifier: MIT
# Wraps CMake.
#   make              the programs into build/bin (and the tests, once configured with them)
#   make test         installs what the tests lack (tools/deps), builds and runs every test;
#                     ROUNDS=20 runs the whole suite 20 times and counts the rounds that failed
#   make demo         installs what the demo lacks, runs the installer on the bundled sample
#   make install      the programs (stripped) and manual pages only; PREFIX (/usr/local)
#                     and DESTDIR; INSTALL_STRIP=0 keeps the programs' symbols
#   make install-debug the same with the symbols kept
#   make uninstall    removes exactly the files the last install put there
#   make asan         the tests under AddressSanitizer and UndefinedBehaviorSanitizer
#   make tsan         the tests and the restamp benchmark under ThreadSanitizer
#   make bench        the benchmarks (bench/) and their goal table; BENCH_ARGS for the restamp
#                     benchmark, e.g. BENCH_ARGS=--million (the 1,000,000-table row, not by default)
#   make windows      the Windows programs, cross-built with mingw-w64, into build-win/bin
#   make windows-test installs mingw-w64 and wine (tools/deps), runs the Windows tests under wine,
#                     and the screens under wine against Linux's when $(BUILD) has the Linux tests
#   make windows-dist the zip a Windows user takes: build-win/devaro-<version>-win64.zip
#                     (tools/windows-dist; the same tree and SOURCE_DATE_EPOCH give the same bytes)
# CMAKE_FLAGS is passed to the first configure of a build directory, e.g.
# CMAKE_FLAGS=-DDEVARO_WERROR=ON.
BUILD  ?= build
JOBS   ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
INSTALL_STRIP ?= 1
ROUNDS ?= 1
CMAKE_FLAGS ?=
BENCH_ARGS ?=

.PHONY: all build test demo bench install install-debug uninstall clean asan windows windows-test windows-dist tsan

all: build

# $(call configure,TESTS): configures $(BUILD) unless a configure has already
# succeeded there (a failed one is run again), with the tests ON or OFF;
# ON also turns them on in a build directory configured without them.
define configure
	@if [ ! -f $(BUILD)/Makefile ] && [ ! -f $(BUILD)/build.ninja ]; then \
	  cmake -S . -B $(BUILD) -DBUILD_TESTING=$(1) $(CMAKE_FLAGS); \
	elif [ $(1) = ON ] && grep -q '^BUILD_TESTING:BOOL=OFF' $(BUILD)/CMakeCache.txt; then \
	  cmake -S . -B $(BUILD) -DBUILD_TESTING=ON; \
	fi
endef

build:
	$(call configure,OFF)
	cmake --build $(BUILD) -j $(JOBS)

test:
	@bash tools/deps test
	$(call configure,ON)
	cmake --build $(BUILD) -j $(JOBS)
	@bash tools/run-tests $(BUILD) $(JOBS) $(ROUNDS)

asan:
	$(MAKE) BUILD=build-asan CMAKE_FLAGS="-DDEVARO_SANITIZE=ON -DDEVARO_WERROR=ON" test

# The look-ahead's threads run in restamp's searches; a short benchmark run
# puts them under load as well. Left out there: the fault matrix (the
# sanitizer's runtime makes fstat calls of its own on the program's
# descriptors and passes over their failures); it runs in every other build.
tsan:
	$(MAKE) BUILD=build-tsan CMAKE_FLAGS="-DDEVARO_TSAN=ON -DDEVARO_WERROR=ON" \
	  CTEST_EXCLUDE='^faults_' test
	bash bench/run.sh build-tsan --restamp-only --small 2000 --large 20000 --runs 1 --large-runs 1 --no-cold --no-strace \
	  --no-file-server

demo:
	@bash tools/deps demo
	$(call configure,OFF)
	cmake --build $(BUILD) -j $(JOBS) --target programs
	@bash examples/demo.sh $(BUILD)

bench:
	@bash tools/deps bench
	$(call configure,ON)
	@bash bench/run.sh $(BUILD) $(BENCH_ARGS)

install:
	$(call configure,OFF)
	cmake --build $(BUILD) -j $(JOBS) --target programs
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" $(if $(filter 0,$(INSTALL_STRIP)),,--strip)
	@awk -v d="$(DESTDIR)" '{ print d $$0 }' $(BUILD)/install_manifest.txt > $(BUILD)/installed_files.txt

install-debug:
	$(MAKE) install INSTALL_STRIP=0

# CMake's manifest leaves DESTDIR out; installed_files.txt holds the real paths.
uninstall:
	@if [ -f $(BUILD)/installed_files.txt ]; then \
	  while IFS= read -r file; do rm -fv -- "$$file"; done < $(BUILD)/installed_files.txt; \
	  rm -f $(BUILD)/installed_files.txt; \
	else echo "nothing to uninstall: no $(BUILD)/installed_files.txt"; fi

# The Windows build: static programs (no DLL to ship), and for the tests
# GoogleTest built from its Debian sources with the same compiler.
WIN_BUILD ?= build-win
define configure_windows
	@if [ ! -f $(WIN_BUILD)/Makefile ]; then \
	  cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	    -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=$(1) $(CMAKE_FLAGS); \
	elif [ $(1) = ON ] && grep -q '^BUILD_TESTING:BOOL=OFF' $(WIN_BUILD)/CMakeCache.txt; then \
	  cmake -S . -B $(WIN_BUILD) -DBUILD_TESTING=ON; \
	fi
endef

windows:
	@bash tools/deps windows
	$(call configure_windows,OFF)
	cmake --build $(WIN_BUILD) -j $(JOBS) --target programs

windows-dist: windows
	@bash tools/windows-dist $(WIN_BUILD)

windows-test:
	@bash tools/deps windows
	$(call configure_windows,ON)
	cmake --build $(WIN_BUILD) -j $(JOBS)
	@bash tools/run-wine-tests $(WIN_BUILD) $(JOBS) $(BUILD)

clean:
	rm -rf $(BUILD) build-asan build-tsan $(WIN_BUILD)
