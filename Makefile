# Thin wrapper over the CMake presets; see README.md.
SPEED ?= 1
# MQTT=1: make run also starts a local broker and tevo-mqtt (README, "make run").
MQTT ?= 0
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: all deps build build-asan run test tsan power-cuts soak bench fuzz artwork install deb clean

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

# Every fuzz target under libFuzzer for FUZZ_SECONDS each; new inputs they find go to build/fuzz/corpus/NAME,
# the seeds in fuzz/corpus/NAME stay as they are. The runs made are in build/fuzz/summary.txt.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = frame_fuzzer board_link_fuzzer config_fuzzer thermostat_fuzzer sd_card_fuzzer expansion_fuzzer \
               discovery_fuzzer control_socket_fuzzer scenario_fuzzer relay_fuzzer remote_keys_fuzzer mqtt_fuzzer
fuzz: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS) --target $(FUZZ_TARGETS)
	@FUZZ_SECONDS=$(FUZZ_SECONDS) scripts/run-fuzzers

# The whole test suite under ThreadSanitizer (not part of make test: it doubles the time).
tsan: deps
	@cmake --preset tsan >/dev/null
	@cmake --build --preset tsan -j $(JOBS)
	@ctest --preset tsan -j $(JOBS)

# The long power-cut test: 1000 cuts of every writer (make test runs 10).
POWER_CUTS ?= 1000
power-cuts: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS) --target power_cut_tests
	@TEVO_POWER_CUTS=$(POWER_CUTS) build/asan/tests/settings/power_cut_tests

# The month-long soak in virtual time (make test runs two simulated days); SOAK_SEED picks another world.
SOAK_DAYS ?= 30
SOAK_SEED ?= 1
soak: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS) --target soak_tests
	@TEVO_SOAK_DAYS=$(SOAK_DAYS) TEVO_SOAK_SEED=$(SOAK_SEED) build/asan/tests/sim/soak_tests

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

# The Debian package of the same (hardened), written to build/ and checked by lintian: no error or warning,
# and no missing BIND_NOW, RELRO or PIE. hardening-no-fortify-functions stays a note: lintian reports it for a
# program in which the compiler found no call to check (see README).
# MAINTAINER ("Name <address>") names the package's maintainer (see README).
MAINTAINER ?=
deb: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS) --target tevo_programs
	@package="$$(TEVO_MAINTAINER="$(MAINTAINER)" scripts/make-deb build/release build)" && echo "$$package" && \
	 { lintian --fail-on error,warning --display-info "$$package" >build/lintian.txt; status=$$?; cat build/lintian.txt; \
	   test $$status -eq 0; } && \
	 if grep -E ': hardening-no-(bindnow|relro|pie)' build/lintian.txt >/dev/null; then \
	   echo "make deb: programs not hardened" >&2; exit 1; fi

clean:
	rm -rf build
