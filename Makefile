# The two set-up commands of the README. Each installs what is missing first.
.PHONY: run test deps build-release build-test install uninstall

JOBS ?= $(shell nproc)
# Where the release preset builds (CMakePresets.json) and where CMake puts the program in it.
RELEASE_DIR := build/release
PROGRAM := $(RELEASE_DIR)/src/vask
# Where `make install` puts Vask: the user's own folders unless PREFIX says otherwise.
PREFIX ?= $(HOME)/.local

# Builds the program alone (the benchmarks and tools of `build-release` are not needed to run it).
run: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target vask
	./$(PROGRAM)

# As many tests at once as the machine has cores (the preset's own count suits a large machine only).
test: deps build-test
	ctest --preset test -j $(JOBS)

# The release build into PREFIX: the program, its menu entry and its icons. Only what is installed
# is built (the program, the icons and the tool that draws them and writes the menu entry), not the
# benchmarks and tools of `build-release`.
install: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target vask vask_icons desktop_files
	scripts/install "$(PREFIX)" $(RELEASE_DIR)

# What the last install from this build put in place; Vask first gives back what it changed.
uninstall:
	scripts/uninstall $(RELEASE_DIR)/install_manifest.txt

deps:
	@scripts/install-deps

build-release:
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

build-test:
	cmake --preset test >/dev/null
	cmake --build --preset test -j $(JOBS)
