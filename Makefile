# Entry points for a fresh Debian 12 machine. Each runs the setup script first.
#   make demo   builds and plays the bundled demo title
#   make test   builds the test suite with ASan+UBSan and runs it through CTest
#   make bench  builds and runs the benchmarks
#   make tsan   builds the player and its tests with ThreadSanitizer and runs
#               the tests that close a real window while each media kind plays
JOBS ?= $(shell nproc)
ASAN_DIR := build/asan
REL_DIR := build/release
DEMO_OUT ?= build/demo-frames

.PHONY: demo test bench deps

deps:
	@bash tools/setup-deps.sh

test: deps
	cmake -S . -B $(ASAN_DIR) -G Ninja -DQZ_SANITIZE=ON -DQZ_TESTS=ON
	QZ_PLAIN_JOBS=$(JOBS) cmake --build $(ASAN_DIR) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS)

demo: deps
	cmake -S . -B $(REL_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQZ_TESTS=OFF
	cmake --build $(REL_DIR) -j $(JOBS)
	@bash tools/run-demo.sh $(REL_DIR) $(DEMO_OUT)

bench: deps
	cmake -S . -B $(REL_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQZ_TESTS=OFF -DQZ_BENCH=ON
	cmake --build $(REL_DIR) -j $(JOBS)
	@bash tools/run-bench.sh $(REL_DIR)

# Builds the libFuzzer targets with clang and runs each briefly (FUZZ_SECONDS),
# FUZZ_JOBS at a time.
FUZZ_DIR := build/fuzz
FUZZ_SECONDS ?= 20
FUZZ_JOBS ?= 1
.PHONY: fuzz
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DQZ_FUZZ=ON -DQZ_TESTS=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	@bash tools/run-fuzz.sh $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_JOBS)

# The player and the program tests built with ThreadSanitizer, running the
# cases that close a real window (Xvfb) while each kind of media plays or a
# sound font loads: a report of the sanitizer in the player's or the test's
# output fails them.
TSAN_DIR := build/tsan
TSAN_CASES ?= Pages/ClosingWhilePLAYING.*:SoundFontLOAD.*
.PHONY: tsan
tsan: deps
	cmake -S . -B $(TSAN_DIR) -G Ninja -DQZ_TSAN=ON -DQZ_TESTS=ON
	cmake --build $(TSAN_DIR) -j $(JOBS) --target test_app
	cd $(TSAN_DIR) && QZ_HEADLESS=1 TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  tests/app/test_app --gtest_filter='$(TSAN_CASES)'
