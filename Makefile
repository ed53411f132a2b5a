# The two set-up commands of the README. Each installs what is missing first.
.PHONY: run test deps build-release build-test

JOBS ?= $(shell nproc)
# Where the release preset builds (CMakePresets.json) and where CMake puts the program in it.
RELEASE_DIR := build/release
PROGRAM := $(RELEASE_DIR)/src/vask

run: deps build-release
	./$(PROGRAM)

test: deps build-test
	ctest --preset test

deps:
	@scripts/install-deps

build-release:
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

build-test:
	cmake --preset test >/dev/null
	cmake --build --preset test -j $(JOBS)
