# impexp: top-level entry points. `make run` is the main job, `make test` the whole test suite.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# make install PREFIX=/opt/impexp DESTDIR=/tmp/stage: the files land in $(DESTDIR)$(PREFIX).
PREFIX ?= /usr/local
DESTDIR ?=

# Warnings fail the build where CI runs it (CI=true), and wherever WERROR=ON is given.
WERROR ?= $(if $(CI),ON,OFF)

.PHONY: setup configure build test test-asan fuzz soak run bench install package clean

setup:
	@scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DIMPEXP_WERROR=$(WERROR) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The whole suite once more under AddressSanitizer and UndefinedBehaviorSanitizer, in a
# build folder of its own. The install test (label "install") is left out: it builds a
# program against the installed package without the sanitizer runtime, which an
# instrumented library cannot link into; `make test` runs it on the plain build. So is the
# server's load test (label "load"): its memory bounds would measure the sanitizer's
# allocator, which holds freed memory back in quarantine (a 200 MB upload streamed in
# small buffers peaks near 470 MiB there, 16 MiB in the plain build).
ASAN_BUILD_DIR ?= build-asan
test-asan: setup
	@cmake -S . -B $(ASAN_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DIMPEXP_SANITIZE=address,undefined -DIMPEXP_BUILD_BENCH=OFF -DIMPEXP_WERROR=$(WERROR) >/dev/null
	@cmake --build $(ASAN_BUILD_DIR) -j $(JOBS)
	@cd $(ASAN_BUILD_DIR) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS) -LE "install|load"

# Each libFuzzer target of tests/fuzz for FUZZ_SECONDS (clang, ASan and UBSan), one
# after the other, starting from its checked-in corpus; new inputs go to
# $(FUZZ_BUILD_DIR)/corpus. FUZZ_ARGS passes more libFuzzer flags (-runs=N, -jobs=N).
FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= connection_string extend_list filter_guard tsql_lexer tsql_parser transfer_file
FUZZ_ARGS ?=
fuzz: setup
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DIMPEXP_FUZZ=ON -DIMPEXP_SANITIZE=fuzzer-no-link,address,undefined \
	  -DIMPEXP_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) --target $(addsuffix _fuzzer,$(FUZZ_TARGETS))
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD_DIR)/corpus/$$t && \
	  $(FUZZ_BUILD_DIR)/bin/$${t}_fuzzer -max_total_time=$(FUZZ_SECONDS) $(FUZZ_ARGS) \
	    $(FUZZ_BUILD_DIR)/corpus/$$t tests/fuzz/corpus/$$t || exit 1; \
	done

# The randomized messy-data transfer on many seeds (SOAK_SEEDS, 100 by default).
SOAK_SEEDS ?= 100
soak: build
	@IMPEXP_SOAK_SEEDS=$(SOAK_SEEDS) $(BUILD_DIR)/bin/impexp_tests --gtest_filter='MessyTransferTest.*'

# The demo needs only the command: neither the tests nor the benchmark are built for it.
run: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target impexp
	@scripts/run_demo.sh $(BUILD_DIR)/bin/impexp

# BENCH_SIZES: employees per sample (e.g. `make bench BENCH_SIZES=10000` for a quick run);
# BENCH_RUNS: runs per size, the figures are medians.
BENCH_SIZES ?= 10000 100000 300000
BENCH_RUNS ?= 3
bench: build
	@$(BUILD_DIR)/bin/impexp_bench --runs $(BENCH_RUNS) $(BENCH_SIZES)

# The prefix is compiled in only as the last place a library user's program looks for
# the installed files (the command finds them beside itself), so it is set at configure.
install: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target impexp impexp_transfer impexp_python
	@DESTDIR=$(DESTDIR) cmake --install $(BUILD_DIR)

# Debian packages (impexp, impexp-dev, python3-impexp) in $(BUILD_DIR), for the prefix /usr.
package: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target impexp impexp_transfer impexp_python
	@cd $(BUILD_DIR) && cpack -G DEB >/dev/null
	@ls $(BUILD_DIR)/*impexp*.deb

clean:
	@rm -rf $(BUILD_DIR) $(ASAN_BUILD_DIR) $(FUZZ_BUILD_DIR)
