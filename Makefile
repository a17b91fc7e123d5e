# Thin wrapper over CMake.
#   make run    build and start the lookup on the shipped data/AC.DAT
#   make test   install what the tests need, build, run every test
#   make        build the program and its tests (says what to install first)
#   make install    the Release program, its data and manual page under
#                   $(DESTDIR)$(PREFIX)
#   make uninstall  removes what make install wrote under $(DESTDIR)$(PREFIX),
#                   as the install recorded it there (share/dialzon/)
#   make package    the Debian package of the Release program
#   make clean      removes every build folder, CI's (build-ci/) too
#   make test-clang the tests built with clang and run, in a build of their own
BUILD ?= build
# The build type of make build and make test (CI also tests a Release build).
BUILD_TYPE ?= RelWithDebInfo
# The Release program, laid out as installed: bin/dialzon, share/dialzon/.
RUN_BUILD ?= build-run
SANITIZE_BUILD ?= build-sanitize
BENCH_BUILD ?= build-bench
CLANG_BUILD ?= build-clang
PREFIX ?= /usr/local
DESTDIR ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# ON turns every compiler warning into an error (CI sets it).
DIALZON_WERROR ?= OFF
CMAKE_OPTIONS = -DDIALZON_WERROR=$(DIALZON_WERROR)
# The steps below call make again; their "Entering directory" lines say nothing.
MAKEFLAGS += --no-print-directory

.PHONY: all build release run install uninstall package deps test test-clang sanitize bench fuzz clean

all: build

# Every step below runs in order, also under make -j: installing comes
# before configuring, configuring before building.
build:
	@tools/install-deps --check test || { \
	  echo "run 'make test' (installs them, builds, tests) or 'tools/install-deps test' first" >&2; exit 1; }
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_OPTIONS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The program alone, as make run builds it, without the tests' packages.
release:
	tools/install-deps build
	cmake -S . -B $(RUN_BUILD) -DCMAKE_BUILD_TYPE=Release -DDIALZON_TESTS=OFF -DDIALZON_LINK_DATA=ON \
	  $(CMAKE_OPTIONS) >/dev/null
	cmake --build $(RUN_BUILD) -j $(JOBS) --target dialzon

run:
	$(MAKE) release
	cd data && ../$(RUN_BUILD)/bin/dialzon

# The files that CMakeLists.txt installs (bin/dialzon, share/dialzon/AC.DAT,
# zones.tsv and README.md, share/man/man1/dialzon.1, share/doc/dialzon/copyright),
# and share/dialzon/install-manifest.txt, the record that make uninstall reads.
install:
	$(MAKE) release
	tools/install-recorded $(RUN_BUILD) "$(DESTDIR)" "$(PREFIX)"

uninstall:
	tools/uninstall-recorded "$(DESTDIR)" "$(PREFIX)"

# $(RUN_BUILD)/dialzon_VERSION-1_ARCH.deb, installing under /usr.
package:
	tools/install-deps package
	$(MAKE) release
	cd $(RUN_BUILD) && cpack -G DEB

deps:
	tools/install-deps all

test:
	tools/install-deps test
	$(MAKE) build
	cd $(BUILD) && { ctest --output-on-failure --output-junit test-report.xml -j $(JOBS); \
	  status=$$?; $(CURDIR)/tools/skip-reasons test-report.xml; exit $$status; }

# The same tests compiled by clang, whose warnings differ from GCC's.
test-clang:
	tools/install-deps test
	tools/install-deps fuzz
	cmake -S . -B $(CLANG_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_OPTIONS) >/dev/null
	cmake --build $(CLANG_BUILD) -j $(JOBS)
	cd $(CLANG_BUILD) && ctest --output-on-failure -j $(JOBS)

sanitize:
	tools/install-deps test
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DDIALZON_SANITIZE=ON $(CMAKE_OPTIONS) >/dev/null
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && ctest --output-on-failure -j $(JOBS)

# The benchmarks in a build of their own, so that build/ keeps its options.
bench:
	tools/install-deps bench
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDIALZON_BENCH=ON $(CMAKE_OPTIONS) >/dev/null
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	bench/run $(BENCH_BUILD)

fuzz:
	tools/install-deps fuzz
	fuzz/run 60

clean:
	rm -rf $(BUILD) $(RUN_BUILD) $(SANITIZE_BUILD) $(BENCH_BUILD) $(CLANG_BUILD) build-fuzz build-ci
