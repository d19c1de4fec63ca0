# impexp: top-level entry points. `make run` is the main job, `make test` the whole test suite.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: setup configure build test soak run bench clean

setup:
	@scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The randomized messy-data transfer on many seeds (SOAK_SEEDS, 100 by default).
SOAK_SEEDS ?= 100
soak: build
	@IMPEXP_SOAK_SEEDS=$(SOAK_SEEDS) $(BUILD_DIR)/bin/impexp_tests --gtest_filter='MessyTransferTest.*'

# The demo needs only the command: neither the tests nor the benchmark are built for it.
run: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target impexp
	@scripts/run_demo.sh $(BUILD_DIR)/bin/impexp

bench: build
	@$(BUILD_DIR)/bin/impexp_bench

clean:
	@rm -rf $(BUILD_DIR)
