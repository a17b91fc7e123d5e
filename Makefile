# Thin wrapper over CMake.
#   make run    build and start the lookup on the shipped data/AC.DAT
#   make test   install what the tests need, build, run every test
BUILD ?= build
RUN_BUILD ?= build-run
SANITIZE_BUILD ?= build-sanitize
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build run deps test sanitize bench fuzz clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The program alone, without the tests' packages.
run:
	tools/install-deps build
	cmake -S . -B $(RUN_BUILD) -DCMAKE_BUILD_TYPE=Release -DDIALZON_TESTS=OFF >/dev/null
	cmake --build $(RUN_BUILD) -j $(JOBS) --target dialzon
	cd data && ../$(RUN_BUILD)/dialzon

deps:
	tools/install-deps

test: deps build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DDIALZON_SANITIZE=ON >/dev/null
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDIALZON_BENCH=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	bench/run $(BUILD)

fuzz: deps
	fuzz/run 60

clean:
	rm -rf $(BUILD) $(RUN_BUILD) $(SANITIZE_BUILD) build-fuzz
