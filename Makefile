# Two commands on a fresh Debian 12 machine, as root: `make run` and `make test`.
# Both install what is missing first (scripts/setup.sh), then build in build/.
# `make windows` cross-builds build-windows/pelmora.exe with MinGW-w64.

ROOT := $(patsubst %/,%,$(dir $(realpath $(lastword $(MAKEFILE_LIST)))))
BUILD := $(ROOT)/build
WINDOWS_BUILD := $(ROOT)/build-windows
WINDOWS_EXE := $(WINDOWS_BUILD)/pelmora.exe
# The folder make was called from (before any -C): "pelmora.db" is created there.
CALLER_DIR := $(or $(PWD),$(CURDIR))

.PHONY: all setup build windows run test bench fuzz format dist dist-check

all: build

setup:
	@bash $(ROOT)/scripts/setup.sh

# Configures once; afterwards ninja re-runs CMake by itself when a CMake file
# or a globbed folder changes.
$(BUILD)/build.ninja: | setup
	cmake -S $(ROOT) -B $(BUILD) -G Ninja -DPELMORA_EMBED_FRONTEND=ON

build: setup $(BUILD)/build.ninja
	ninja -C $(BUILD)

# The Windows build embeds the front end that build/ built.
$(WINDOWS_BUILD)/build.ninja: | setup
	cmake -S $(ROOT) -B $(WINDOWS_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=$(ROOT)/cmake/mingw-w64.cmake -DPELMORA_WEB_BUILD=$(BUILD)

windows: setup $(BUILD)/build.ninja $(WINDOWS_BUILD)/build.ninja
	ninja -C $(BUILD) pelmora_web
	ninja -C $(WINDOWS_BUILD) pelmora

# Builds the program alone (not the tests), so that a first start is quicker.
run: setup $(BUILD)/build.ninja
	ninja -C $(BUILD) pelmora
	cd "$(CALLER_DIR)" && exec "$(BUILD)/pelmora"

# Also builds the Windows program and its unit tests: the end-to-end tests
# run against both programs, the Windows ones under Wine. The benchmarks are
# built too (not run), so that a change that breaks them shows here.
test: build windows
	ninja -C $(WINDOWS_BUILD)
	cmake $(BUILD) -DPELMORA_WINDOWS_BINARY=$(WINDOWS_EXE) -DPELMORA_BENCH=ON >/dev/null
	ninja -C $(BUILD)
	@bash $(ROOT)/scripts/test.sh $(BUILD) $(WINDOWS_BUILD)

bench: build
	@bash $(ROOT)/scripts/bench.sh $(BUILD)

fuzz: setup
	@bash $(ROOT)/scripts/fuzz.sh $(ROOT)/build-fuzz

# The release archives in dist/: the Windows program from make windows, and
# a fully static Linux program that runs on any x86-64 Linux (scripts/dist.sh).
dist: setup windows
	@bash $(ROOT)/scripts/dist.sh

# Slow, run by hand: starts the Linux archive's program on minimal Debian 11
# and 12 systems made by debootstrap, with no development packages
# (scripts/dist-check.sh).
dist-check: setup
	@bash $(ROOT)/scripts/dist.sh linux
	@bash $(ROOT)/scripts/dist-check.sh

format:
	cd $(ROOT) && git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' \
	  'bench/*.cpp' 'fuzz/*.cpp' | xargs -r clang-format -i
	cd $(ROOT)/frontend && npx --no-install prettier --write --log-level warn .
