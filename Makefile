# Front door: `make test` and `make scan` set up what is missing, build and run.
SHELL := /bin/bash
JOBS  ?= $(shell nproc)
B     := build
CMAKE_COMMON := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
export TALLYMOND_DEPS_CACHE ?= $(HOME)/.cache/tallymond-deps

.PHONY: all setup deps native win64 win32 test test-native test-wine scan clean

all: native win64 win32

setup:
	@tools/setup.sh

# Both architectures build side by side; each prints its prefix.
deps: setup
	@mkdir -p $(B)
	@set -e; \
	  (JOBS=$(JOBS) tools/build-deps.sh x86_64 > $(B)/deps-x86_64.path) & p1=$$!; \
	  (JOBS=$(JOBS) tools/build-deps.sh i686 > $(B)/deps-i686.path) & p2=$$!; \
	  wait $$p1; wait $$p2

native: setup
	@cmake -S . -B $(B)/native $(CMAKE_COMMON) -DTALLYMOND_SANITIZE=ON > /dev/null
	@cmake --build $(B)/native -j $(JOBS)

win64: deps
	@cmake -S . -B $(B)/win64 $(CMAKE_COMMON) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake \
	  -DTALLYMOND_DEPS_PREFIX=$$(cat $(B)/deps-x86_64.path) > /dev/null
	@cmake --build $(B)/win64 -j $(JOBS)

win32: deps
	@cmake -S . -B $(B)/win32 $(CMAKE_COMMON) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
	  -DTALLYMOND_DEPS_PREFIX=$$(cat $(B)/deps-i686.path) -DTALLYMOND_TESTS=OFF > /dev/null
	@cmake --build $(B)/win32 -j $(JOBS)

test-native: native
	@cd $(B)/native && ctest -j $(JOBS) --output-on-failure

test-wine: win64
	@tools/wine-session.sh $(B)/win64 ctest --test-dir $(B)/win64 -j $(JOBS) --output-on-failure

test: native win64 win32
	@tools/check-binaries.sh $(B)
	@cd $(B)/native && ctest -j $(JOBS) --output-on-failure
	@tools/wine-session.sh $(B)/win64 ctest --test-dir $(B)/win64 -j $(JOBS) --output-on-failure

scan: win64
	@tools/run-scan.sh $(B)/win64

clean:
	rm -rf $(B)
