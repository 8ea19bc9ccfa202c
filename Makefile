# Two commands on a fresh Debian 12 machine, as root: `make run` and `make test`.
# Both install what is missing first (scripts/setup.sh), then build in build/.

ROOT := $(patsubst %/,%,$(dir $(realpath $(lastword $(MAKEFILE_LIST)))))
BUILD := $(ROOT)/build
# The folder make was called from (before any -C): "pelmora.db" is created there.
CALLER_DIR := $(or $(PWD),$(CURDIR))

.PHONY: all setup build run test bench fuzz format dist dist-check

all: build

setup:
	@bash $(ROOT)/scripts/setup.sh

# Configures once; afterwards ninja re-runs CMake by itself when a CMake file
# or a globbed folder changes.
$(BUILD)/build.ninja: | setup
	cmake -S $(ROOT) -B $(BUILD) -G Ninja -DPELMORA_EMBED_FRONTEND=ON

build: setup $(BUILD)/build.ninja
	ninja -C $(BUILD)

# Builds the program alone (not the tests), so that a first start is quicker.
run: setup $(BUILD)/build.ninja
	ninja -C $(BUILD) pelmora
	cd "$(CALLER_DIR)" && exec "$(BUILD)/pelmora"

test: build
	@bash $(ROOT)/scripts/test.sh $(BUILD)

bench: build
	@bash $(ROOT)/scripts/bench.sh $(BUILD)

fuzz: setup
	@bash $(ROOT)/scripts/fuzz.sh $(ROOT)/build-fuzz

# The release archives in dist/: the Windows program from make windows, and
# a Linux program that needs nothing beyond glibc (scripts/dist.sh).
dist: setup windows
	@bash $(ROOT)/scripts/dist.sh

# Slow, run by hand: starts the Linux archive's program on a minimal Debian
# made by debootstrap, with no development packages (scripts/dist-check.sh).
dist-check: setup
	@bash $(ROOT)/scripts/dist.sh linux
	@bash $(ROOT)/scripts/dist-check.sh

format:
	cd $(ROOT) && git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' \
	  'bench/*.cpp' 'fuzz/*.cpp' | xargs -r clang-format -i
	cd $(ROOT)/frontend && npx --no-install prettier --write --log-level warn .
