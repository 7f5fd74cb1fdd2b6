# SPDX-License-Identifier: GPL-3.0-or-later
# make run   install what is missing, build, open the window on the demo data
# make test  install what is missing, build, run every test
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_ARGS ?=

.PHONY: all deps configure build test test-sanitize fuzz-smoke run bench package clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@test -f $(BUILD)/build.ninja || cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Every test again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: deps
	@scripts/test-sanitize $(BUILD)-sanitize

# Each fuzz target for a minute (needs clang: scripts/install-deps --fuzz).
fuzz-smoke:
	@scripts/install-deps --fuzz
	@scripts/fuzz-smoke $(BUILD)-fuzz

run: build
	@scripts/run-demo $(BUILD)

# Benchmarks against the peer libraries, one table of medians.
bench:
	@scripts/install-deps --bench
	@scripts/bench $(BUILD)

# The Debian package, built and checked by installing it.
package: build
	@scripts/install-deps --package
	@scripts/package $(BUILD)

clean:
	rm -rf $(BUILD)
