BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ifneq ($(CI),)
CMAKE_FLAGS += -DQUILLMARK_WERROR=ON
endif

.PHONY: all deps configure build run test test-sanitize test-arm64 fuzz package bench clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -x $(BUILD)/bin/quillmark ]; then $(BUILD)/bin/quillmark; else $(BUILD)/bin/quillmark-convert --help; fi

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole test suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
SANITIZE_BUILD ?= build-sanitize
SANITIZER_ENV = ASAN_OPTIONS=detect_stack_use_after_return=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/cmake/lsan-suppressions.txt

test-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQUILLMARK_SANITIZE=ON -DQUILLMARK_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)

# The engine's tests again on 64-bit ARM: cross-compiled with Debian's
# g++-aarch64-linux-gnu and run under qemu-user. Qt and Google Benchmark are not
# installed for the target, so the window program and the benchmarks stay out;
# tests labelled not-under-emulator (see tests/CMakeLists.txt) too.
ARM64_BUILD ?= build-arm64

test-arm64: deps
	cmake -S . -B $(ARM64_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/aarch64-linux-gnu.cmake -DQUILLMARK_GTEST_SOURCE=/usr/src/googletest \
	  -DQUILLMARK_BUILD_GUI=OFF -DQUILLMARK_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(ARM64_BUILD) -j $(JOBS)
	cd $(ARM64_BUILD) && ctest --output-on-failure -j $(JOBS) -LE not-under-emulator

# libFuzzer targets (clang), each run for FUZZ_SECONDS.
FUZZ_SECONDS ?= 60
fuzz: deps
	fuzz/run.sh $(FUZZ_SECONDS)

# A Debian package of the release build, checked without installing it.
package: build
	rm -f $(BUILD)/quillmark_*.deb
	cmake --build $(BUILD) --target package
	packaging/check-package.sh $(BUILD)

bench: build
	bench/run-all.sh $(BUILD)

clean:
	rm -rf $(BUILD)
