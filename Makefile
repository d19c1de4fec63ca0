# impexp: top-level entry points. `make run` is the main job, `make test` the whole test suite.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: setup configure build test run bench clean

setup:
	@scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

run: build
	@scripts/run_demo.sh $(BUILD_DIR)/bin/impexp

# BENCH_SIZES: employees per sample (e.g. `make bench BENCH_SIZES=10000` for a quick run);
# BENCH_RUNS: runs per size, the figures are medians.
BENCH_SIZES ?= 10000 100000 300000
BENCH_RUNS ?= 3
bench: build
	@$(BUILD_DIR)/bin/impexp_bench --runs $(BENCH_RUNS) $(BENCH_SIZES)

clean:
	@rm -rf $(BUILD_DIR)
