# Thin wrapper over the CMake presets; see README.md.
SPEED ?= 1
# MQTT=1: make run also starts a local broker and tevo-mqtt (README, "make run").
MQTT ?= 0
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: all deps build build-asan run test bench fuzz artwork install deb clean

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)

build-asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)

# The demo needs only its programs, not the whole build with its tests.
run: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS) --target tevo tuner boiler-sim tevo-mqtt
	@SPEED=$(SPEED) MQTT=$(MQTT) scripts/run-demo

test: build-asan
	@ctest --preset asan -j $(JOBS)

# The frame receiver and the command executor under libFuzzer for FUZZ_SECONDS; new inputs it finds go to
# build/fuzz/corpus, the seeds in fuzz/corpus stay as they are.
FUZZ_SECONDS ?= 60
fuzz: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS) --target frame_fuzzer
	@mkdir -p build/fuzz/corpus
	@build/fuzz/fuzz/frame_fuzzer -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 build/fuzz/corpus fuzz/corpus

bench: build
	@scripts/run-benchmarks

artwork: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release --target artwork

# The programs, their data and the service unit under PREFIX (below DESTDIR when it is given).
install: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS) --target tevo_programs
	@DESTDIR="$(DESTDIR)" cmake --install build/release --prefix "$(PREFIX)"

# The Debian package of the same, written to build/.
deb: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS) --target tevo_programs
	@scripts/make-deb build/release build

clean:
	rm -rf build
