# Front door: `make test` and `make scan` set up what is missing, build and run.
SHELL := /bin/bash
JOBS  ?= $(shell nproc)
B     := build
CMAKE_COMMON := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
export TALLYMOND_DEPS_CACHE ?= $(HOME)/.cache/tallymond-deps
# Compiler cache beside the dependency cache, for the warm case; paths under
# this checkout are taken relative so other checkouts share it.
export CCACHE_DIR ?= $(TALLYMOND_DEPS_CACHE)/ccache
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_MAXSIZE ?= 4G
export CCACHE_SLOPPINESS ?= pch_defines,time_macros,include_file_mtime,include_file_ctime
# Hashes the compiler's own dependency list instead of running the
# preprocessor first: a miss (every compile of a cold run) costs one compile.
export CCACHE_DEPEND ?= 1
# Looked up when the recipe runs: setup may only just have installed it.
LAUNCHER = $$(command -v ccache >/dev/null && echo -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

.PHONY: all setup deps deps-x86_64 deps-i686 native win64 win32 test test-native test-wine scan scan32 scan-upload fuzz clean

all: native win64 win32

setup:
	@tools/setup.sh

# Each architecture's libraries; `make test` builds both side by side.
deps: setup
	@mkdir -p $(B)
	@set -e; $(MAKE) -s deps-x86_64 & p1=$$!; $(MAKE) -s deps-i686 & p2=$$!; wait $$p1; wait $$p2

deps-x86_64 deps-i686: setup
	@mkdir -p $(B)
	@JOBS=$(JOBS) tools/build-deps.sh $(@:deps-%=%) > $(B)/$@.path

# The sanitizer build is clang's, with the fuzz harnesses: they share its
# libraries instead of a tree of their own. A tree another compiler
# configured is made anew.
native: setup
	@grep -qs '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' $(B)/native/CMakeCache.txt || rm -rf $(B)/native
	@cmake -S . -B $(B)/native $(CMAKE_COMMON) $(LAUNCHER) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DTALLYMOND_SANITIZE=ON -DTALLYMOND_FUZZ=ON > /dev/null
	@cmake --build $(B)/native -j $(JOBS) --target all tm_fuzzers

win64: deps-x86_64
	@cmake -S . -B $(B)/win64 $(CMAKE_COMMON) $(LAUNCHER) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake \
	  -DTALLYMOND_DEPS_PREFIX=$$(cat $(B)/deps-x86_64.path) > /dev/null
	@cmake --build $(B)/win64 -j $(JOBS)

# The 32-bit tree's tests: those of the code that differs by build. They run
# emulated, 8-14 times slower than the 64-bit ones.
WIN32_TEST_GROUPS := core/win;driver;detect/detector;detect/firmware;detect/cpu;detect/os;detect/software;app/run
# Left to the 64-bit tree: script output and concurrent runs use no
# build-dependent code and cost minutes emulated.
WIN32_TEST_FILTER := -ScriptOutput.*:ConcurrentRuns.*
win32: deps-i686
	@cmake -S . -B $(B)/win32 $(CMAKE_COMMON) $(LAUNCHER) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
	  -DTALLYMOND_DEPS_PREFIX=$$(cat $(B)/deps-i686.path) -DTALLYMOND_TESTS=ON "-DTALLYMOND_TEST_GROUPS=$(WIN32_TEST_GROUPS)" \
	  "-DTALLYMOND_TEST_FILTER=$(WIN32_TEST_FILTER)" > /dev/null
	@cmake --build $(B)/win32 -j $(JOBS)

test-native: native
	@cd $(B)/native && ctest -j $(JOBS) -LE fuzz --output-on-failure

# GoogleTest skips pass in ctest: tools/test_skips.py lists them and fails
# on one tests/expected_skips.txt does not allow.
test-wine: win64
	@tools/wine-session.sh $(B)/win64 ctest --test-dir $(B)/win64 -j $(JOBS) --output-on-failure
	@python3 tools/test_skips.py win64 $(B)/win64/Testing/Temporary/LastTest.log

# The native build needs no Windows libraries: it runs beside their build.
test: setup
	@$(MAKE) -s -j2 deps native
	@$(MAKE) -s win64 win32
	@tools/check-binaries.sh $(B)
	@# Some native tests start the Windows programs too: give them a running wineserver.
	@tools/wine-session.sh $(B)/win64 ctest --test-dir $(B)/native -j $(JOBS) -LE fuzz --output-on-failure
	@# The fuzz smoke runs one harness at a time beside the Wine test programs,
	@# the longest of which runs alone for minutes; its output follows theirs,
	@# and so does that of the 32-bit program's scans and tests, which run
	@# beside them too (emulated: their server and their prefixes are their own).
	@# The 64-bit programs' skips and failures come last: CI keeps the end.
	@JOBS=1 tools/fuzz.sh --smoke $(B)/native $(FUZZ_SMOKE_SECONDS) > $(B)/fuzz-smoke.log 2>&1 & smoke=$$!; \
	  JOBS=$(JOBS) tools/test-wine32.sh $(B)/win32 > $(B)/wine32-tests.log 2>&1 & wine32=$$!; \
	  tools/wine-session.sh $(B)/win64 ctest --test-dir $(B)/win64 -j $(JOBS) --output-on-failure; wine=$$?; \
	  python3 tools/test_skips.py win64 $(B)/win64/Testing/Temporary/LastTest.log > $(B)/win64-tests.log || wine=1; \
	  wait $$smoke; fuzz=$$?; wait $$wine32; w32=$$?; cat $(B)/fuzz-smoke.log $(B)/wine32-tests.log $(B)/win64-tests.log; \
	  [ $$wine -eq 0 ] && [ $$fuzz -eq 0 ] && [ $$w32 -eq 0 ]

# Every libFuzzer harness, FUZZ_SECONDS each from its seeds; crashes in build/native/fuzz-out/crashes/.
FUZZ_SECONDS ?= 60
FUZZ_SMOKE_SECONDS ?= 3
fuzz: native
	@JOBS=$(JOBS) tools/fuzz.sh $(B)/native $(FUZZ_SECONDS)

scan: win64
	@tools/run-scan.sh $(B)/win64

# The 32-bit program's scan in a pure 32-bit prefix (driver and helper run); outputs in out32/.
scan32: win32
	@tools/run-scan.sh $(B)/win32 win32

scan-upload: win64
	@tools/scan-upload.sh $(B)/win64

clean:
	rm -rf $(B)
