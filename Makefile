# Two commands do everything on a fresh Debian 12 or 13 machine:
#   make run   installs what the build needs, builds build/varnok and starts it
#   make test  installs what the build and the tests need and runs every test
#              in sanitizer builds
#   make check the unit and flow tests only, in seconds
# and the other compilers and processors (doc/other-compilers.md):
#   make test-clang  clang, with libstdc++ and with libc++: the quick tests
#   make test-arm64  a cross build for arm64, its tests and copies under qemu-aarch64
#   make test-i386   a 32-bit build, its tests and copies, one of more than 4 GiB
BUILD := build
TEST_BUILD := build-test
JOBS := $(shell nproc 2>/dev/null || echo 2)
# What the build needs, for make run, make build and make install; and the
# descriptions of terminals beyond the basic ones (alacritty, foot, ...), which
# the program reads when it starts on them.
PACKAGES := cmake g++ make pkg-config libncurses-dev ncurses-term
# What the tests add: GoogleTest; libvterm, the terminal emulator that reads the
# screen back; clang and its sanitizer runtime for the fuzzers; mkfs.ext4 for
# the test on a loop device; GNU parallel; bindfs for one file seen through two
# mounts; locales, whose definitions the locale tests build a decimal-comma
# locale from; and tmux, to look at the screen by eye.
TEST_PACKAGES := libgtest-dev libgmock-dev googletest libvterm-dev clang libclang-rt-dev e2fsprogs \
	parallel bindfs locales tmux
# What bench/setup adds: Google Benchmark for the micro-benchmarks, GNU time
# for peak memory, perf, the other tools of the same cut, parallel.
BENCH_PACKAGES := libbenchmark-dev time linux-perf mawk perl python3 parallel

PREFIX ?= /usr/local
# The installed program, the same for `make install` and `make package`: the
# system's shared libraries, so that the distribution's fixes to them reach it,
# and hardened. build/ stays the static one that starts fastest, for `make run`
# and the tests (bench/run builds the same in build-bench/).
INSTALL_BUILD := build-install
INSTALL_OPTIONS := -DCMAKE_BUILD_TYPE=Release -DVARNOK_TESTS=OFF -DVARNOK_STATIC_LIBS=OFF -DVARNOK_HARDEN=ON

CLANG_PACKAGES := clang libc++-dev libc++abi-dev googletest
ARM64_PACKAGES := g++-aarch64-linux-gnu qemu-user libstdc++6:arm64 libncurses-dev:arm64 \
	libgtest-dev:arm64 libgmock-dev:arm64 libvterm-dev:arm64
I386_PACKAGES := g++-i686-linux-gnu libstdc++6:i386 libncurses-dev:i386 libgtest-dev:i386 \
	libgmock-dev:i386 libvterm-dev:i386
# The quick tests' builds for other compilers and processors: warnings are
# errors there too.
QUICK_BUILD := -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNOK_WERROR=ON
LIBCXX := -DCMAKE_CXX_FLAGS=-stdlib=libc++ -DCMAKE_EXE_LINKER_FLAGS=-stdlib=libc++ \
	-DCMAKE_SHARED_LINKER_FLAGS=-stdlib=libc++
# Those that start the program themselves: an emulated program cannot start
# another one (no binfmt_misc).
STARTING_THE_PROGRAM := '^(e2e_tests|RandomRuns|OneFileThroughTwoMounts)'

.PHONY: run test check test-build build install-build deps test-deps bench-deps clean install package \
	test-clang test-arm64 test-i386

# Lets dpkg install the packages of architecture $(1) too (multiarch), with
# sudo when not root.
define add_architecture
	@if ! dpkg --print-foreign-architectures | grep -qx $(1); then \
	  if [ "$$(id -u)" -eq 0 ]; then sudo=""; \
	  elif command -v sudo >/dev/null; then sudo="sudo"; \
	  else echo "As root, run:  dpkg --add-architecture $(1)"; exit 1; \
	  fi; \
	  echo "Adding the architecture $(1)"; $$sudo dpkg --add-architecture $(1); \
	fi
endef

# Installs those of the Debian packages $(1) that are missing, with sudo when
# not root.
define install_missing
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  if [ "$$(id -u)" -eq 0 ]; then sudo=""; \
	  elif command -v sudo >/dev/null; then sudo="sudo"; \
	  else \
	    echo "These Debian packages are missing and there is no sudo to install them."; \
	    echo "As root, run:  apt-get install$$missing"; \
	    exit 1; \
	  fi; \
	  $$sudo apt-get update -qq && \
	  $$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	fi
endef

deps:
	$(call install_missing,$(PACKAGES))

test-deps: deps
	$(call install_missing,$(TEST_PACKAGES))

bench-deps: deps
	$(call install_missing,$(BENCH_PACKAGES))

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVARNOK_TESTS=OFF >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target varnok

run: build
	./$(BUILD)/varnok

install-build: deps
	cmake -S . -B $(INSTALL_BUILD) $(INSTALL_OPTIONS) >/dev/null
	cmake --build $(INSTALL_BUILD) -j $(JOBS) --target varnok varnok_docs

test-build: test-deps build install-build
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNOK_SANITIZE=ON \
	  -DVARNOK_WERROR=ON "-DVARNOK_RELEASE_BINARY=$(CURDIR)/$(BUILD)/varnok" \
	  "-DVARNOK_INSTALL_BUILD=$(CURDIR)/$(INSTALL_BUILD)" >/dev/null
	cmake --build $(TEST_BUILD) -j $(JOBS)

test: test-build
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)
	tests/fuzz/run 30
	tests/threads/run

# The quick tests only: the rules and classes (unit) and whole runs in process
# or headless (flow).
check: test-build
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS) -L 'unit|flow'

# clang with libstdc++, then with libc++ and a GoogleTest built against it
# (Debian has none), both with the sanitizers.
test-clang: test-deps
	$(call install_missing,$(CLANG_PACKAGES))
	CC=clang CXX=clang++ cmake -S . -B build-clang $(QUICK_BUILD) -DVARNOK_SANITIZE=ON >/dev/null
	cmake --build build-clang -j $(JOBS)
	cd build-clang && ctest --output-on-failure -j $(JOBS) -L 'unit|flow'
	CC=clang CXX=clang++ cmake -S /usr/src/googletest -B build-libcxx/googletest $(LIBCXX) \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_INSTALL_PREFIX=$(CURDIR)/build-libcxx/gtest" >/dev/null
	cmake --build build-libcxx/googletest -j $(JOBS)
	cmake --install build-libcxx/googletest >/dev/null
	CC=clang CXX=clang++ cmake -S . -B build-libcxx/varnok $(QUICK_BUILD) -DVARNOK_SANITIZE=ON $(LIBCXX) \
	  "-DCMAKE_PREFIX_PATH=$(CURDIR)/build-libcxx/gtest" >/dev/null
	cmake --build build-libcxx/varnok -j $(JOBS)
	cd build-libcxx/varnok && ctest --output-on-failure -j $(JOBS) -L 'unit|flow'

# arm64: the batch copy's byte-at-a-time path against the record loop among
# the unit tests, and copies on more than one CPU (the writer thread's) byte
# for byte as this machine's build makes them.
test-arm64: test-deps build
	$(call add_architecture,arm64)
	$(call install_missing,$(ARM64_PACKAGES))
	cmake -S . -B build-arm64 --toolchain cmake/aarch64-linux-gnu.cmake $(QUICK_BUILD) >/dev/null
	cmake --build build-arm64 -j $(JOBS)
	cd build-arm64 && ctest --output-on-failure -j $(JOBS) -L 'unit|flow' -E $(STARTING_THE_PROGRAM)
	tests/e2e/reference_copy_test.sh build-arm64/varnok $(BUILD)/varnok build-arm64/generate_records qemu-aarch64

# 32-bit x86, which an x86-64 kernel runs itself: the quick tests, copies as
# this machine's build makes them, and a file of more than 4 GiB (twice that
# on disk for a while, under TMPDIR).
test-i386: test-deps build
	$(call add_architecture,i386)
	$(call install_missing,$(I386_PACKAGES))
	cmake -S . -B build-i386 --toolchain cmake/i686-linux-gnu.cmake $(QUICK_BUILD) >/dev/null
	cmake --build build-i386 -j $(JOBS)
	cd build-i386 && ctest --output-on-failure -j $(JOBS) -L 'unit|flow'
	tests/e2e/reference_copy_test.sh build-i386/varnok $(BUILD)/varnok build-i386/generate_records
	tests/large/large_file_test.sh build-i386/varnok $(BUILD)/varnok build-i386/generate_records

# Installs the program and its manual page under PREFIX (DESTDIR honoured).
install: install-build
	DESTDIR=$(DESTDIR) cmake --install $(INSTALL_BUILD) --prefix $(PREFIX)

# A Debian package, varnok_<version>_<arch>.deb, in the top folder, of the
# same program (lintian finds no library embedded in it).
package: install-build
	$(call install_missing,dpkg-dev file)
	cd $(INSTALL_BUILD) && cpack -G DEB >/dev/null
	cp $(INSTALL_BUILD)/varnok_*.deb .

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(INSTALL_BUILD) build-bench build-fuzz build-tsan build-clang \
	  build-libcxx build-arm64 build-i386
