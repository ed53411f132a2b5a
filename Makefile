# The two set-up commands of the README. Each installs what is missing first.
.PHONY: run test deps build-release build-test

JOBS ?= $(shell nproc)

run: deps build-release
	./build/release/vask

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
