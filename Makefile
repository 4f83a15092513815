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

# The gallery of ordinary titles (tests/gallery, run by `make test`): takes the
# frames and sounds its last run found new (build/asan/gallery/<title>/*.new.*)
# as the approved copies in tests/gallery/approved/. Look at every one first.
GALLERY_OUT := $(ASAN_DIR)/gallery
GALLERY_APPROVED := tests/gallery/approved
.PHONY: gallery-approve
gallery-approve:
	@test -d $(GALLERY_OUT) || { echo "no gallery run in $(GALLERY_OUT): run make test (or ctest -R test_gallery) first"; exit 1; }
	@for dir in $(GALLERY_OUT)/*/; do \
	  title=$$(basename $$dir); mkdir -p $(GALLERY_APPROVED)/$$title; \
	  for f in $$dir*.new.png; do [ -e "$$f" ] || continue; \
	    n=$$(basename $$f .new.png); cp $$f $(GALLERY_APPROVED)/$$title/$$n.png; echo "approved $$title/$$n.png"; done; \
	  if [ -e $$dir/audio.new.fnv ]; then cp $$dir/audio.new.fnv $(GALLERY_APPROVED)/$$title/audio.fnv; \
	    echo "approved $$title/audio.fnv"; fi; \
	done

# The player and the program tests built with ThreadSanitizer, running the
# cases that close a real window (Xvfb) while each kind of media plays or a
# sound font loads: a report of the sanitizer in the player's or the test's
# output fails them. Reports of races wholly inside libraries built without
# the sanitizer are left out (tools/tsan-suppressions.txt says which).
TSAN_DIR := build/tsan
TSAN_CASES ?= Pages/ClosingWhilePLAYING.*:SoundFontLOAD.*
.PHONY: tsan
tsan: deps
	cmake -S . -B $(TSAN_DIR) -G Ninja -DQZ_TSAN=ON -DQZ_TESTS=ON
	cmake --build $(TSAN_DIR) -j $(JOBS) --target test_app qz_test_videos
	cd $(TSAN_DIR) && QZ_HEADLESS=1 \
	  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tools/tsan-suppressions.txt \
	  tests/app/test_app --gtest_filter='$(TSAN_CASES)'
