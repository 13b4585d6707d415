# The two entry points: `make test` and `make demo`. Each installs what it needs first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ifeq ($(CI),true)
CMAKE_FLAGS += -DZQ_WERROR=ON
endif

# Sanitizer and fuzz builds, each in a folder of its own.
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
# Seconds each fuzz target runs in `make test`; scripts/fuzz.sh takes longer runs.
FUZZ_SECONDS ?= 20
FUZZ_SEED ?= 1

.PHONY: all deps configure build test test-plain test-asan test-tsan test-fuzz demo readme readme-windows windows windows-package test-windows clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The whole suite on the plain build, then under AddressSanitizer with UBSan, the thread
# tests under ThreadSanitizer, every fuzz target for FUZZ_SECONDS, and the 32-bit Windows
# build's tests under Wine.
# Each leg says how long it took.
test:
	@for leg in test-plain test-asan test-tsan test-fuzz test-windows; do \
	  start=$$(date +%s); \
	  $(MAKE) --no-print-directory $$leg || exit $$?; \
	  echo "== $$leg: $$(( $$(date +%s) - start )) s"; \
	done

test-plain: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

test-asan: deps
	JOBS=$(JOBS) bash scripts/sanitize.sh address $(ASAN_BUILD)

# ThreadSanitizer runs the tests that use threads (CTest label "threads", given by zq_test's
# THREADS), built through the target the build derives from them (zq_thread_tests).
test-tsan: deps
	JOBS=$(JOBS) TARGETS=zq_thread_tests bash scripts/sanitize.sh thread $(TSAN_BUILD) threads

test-fuzz: deps
	JOBS=$(JOBS) FUZZ_BUILD=$(FUZZ_BUILD) FUZZ_SEED=$(FUZZ_SEED) bash scripts/fuzz.sh $(FUZZ_SECONDS)

demo: build
	@bash scripts/demo.sh $(BUILD)

# README's result-code table, written from the list in include/ZqPmFcnv.h.
readme: build
	$(BUILD)/bin/result_code_table write README.md

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) $(WINDOWS_BUILD)

# The 32-bit Windows build: MinGW-w64 cross compilers, the libraries cross-built from Debian's
# sources (cached in the build folder), the test programs run under Wine.
WINDOWS_BUILD ?= build-windows

# Its tests compare results with the native build's, which is built first.
windows: build
	JOBS=$(JOBS) bash scripts/windows-deps.sh $(CURDIR)/$(WINDOWS_BUILD)/deps/prefix
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-i686.cmake \
	  -DZQ_DEPS_PREFIX=$(CURDIR)/$(WINDOWS_BUILD)/deps/prefix \
	  -DZQ_REFERENCE_BIN_DIR=$(CURDIR)/$(BUILD)/bin $(CMAKE_FLAGS)
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# The package of the ship set: $(WINDOWS_BUILD)/ZqPmFcnv-<version>-win32.zip, and beside it the
# images' debug information (-debug.zip). The Windows leg's tests check it.
windows-package: windows
	cmake --build $(WINDOWS_BUILD) --target windows_package

# README's table of the Windows build's libraries, written from the prefix's versions.txt.
readme-windows: windows
	bash scripts/windows-versions-table.sh $(WINDOWS_BUILD)/deps/prefix/versions.txt README.md write

test-windows: windows-package
	cd $(WINDOWS_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600
