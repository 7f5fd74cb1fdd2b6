# SPDX-License-Identifier: GPL-3.0-or-later
# make run   install what is missing, build, open the window on the demo data
# make test  install what is missing, build, run every test
# CMAKE_ARGS are the options of BUILD's configuration: BUILD remembers them
# (in BUILD/make-cmake-args), and a make with other CMAKE_ARGS configures
# BUILD afresh with them, options left out going back to their defaults.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_ARGS ?=

.PHONY: all deps configure build test test-sanitize fuzz-smoke run bench package clean

all: build

deps:
	@scripts/install-deps

# The arguments reach the shell through the environment, so that no quote
# in them can break the comparison.
configure: export VISTRUM_CMAKE_ARGS = $(CMAKE_ARGS)
configure: deps
	@record=$(BUILD)/make-cmake-args; \
	if [ ! -f $(BUILD)/build.ninja ] || [ ! -f "$$record" ] || [ "$$(cat "$$record")" != "$$VISTRUM_CMAKE_ARGS" ]; then \
	  if [ -f $(BUILD)/CMakeCache.txt ]; then \
	    echo "make: CMAKE_ARGS are now \"$$VISTRUM_CMAKE_ARGS\"; configuring $(BUILD) afresh"; \
	    rm -f $(BUILD)/CMakeCache.txt "$$record"; \
	  fi; \
	  cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS) && printf '%s' "$$VISTRUM_CMAKE_ARGS" >"$$record"; \
	fi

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
	@$(MAKE) --no-print-directory configure
	@scripts/bench $(BUILD)

# The Debian package, built and checked by installing it.
package: build
	@scripts/install-deps --package
	@scripts/package $(BUILD)

clean:
	rm -rf $(BUILD)
