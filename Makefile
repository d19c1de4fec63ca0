# impexp: top-level entry points. `make run` is the main job, `make test` the whole test suite.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# make install PREFIX=/opt/impexp DESTDIR=/tmp/stage: the files land in $(DESTDIR)$(PREFIX).
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: setup configure build test soak run bench install package clean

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

# The prefix is compiled in only as the last place a library user's program looks for
# the installed files (the command finds them beside itself), so it is set at configure.
install: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target impexp impexp_transfer
	@DESTDIR=$(DESTDIR) cmake --install $(BUILD_DIR)

# Debian packages (impexp, impexp-dev) in $(BUILD_DIR), for the prefix /usr.
package: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target impexp impexp_transfer
	@cd $(BUILD_DIR) && cpack -G DEB >/dev/null
	@ls $(BUILD_DIR)/impexp*.deb

clean:
	@rm -rf $(BUILD_DIR)
