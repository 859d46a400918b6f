# Two commands do everything on a fresh Debian 12 or 13 machine:
#   make run   installs what the build needs, builds build/varnok and starts it
#   make test  installs what the build needs and runs every test in sanitizer builds
#   make check the unit and flow tests only, in seconds
BUILD := build
TEST_BUILD := build-test
JOBS := $(shell nproc 2>/dev/null || echo 2)
PACKAGES := cmake g++ make pkg-config libncurses-dev ncurses-term libgtest-dev libgmock-dev \
	googletest libbenchmark-dev libvterm-dev tmux clang libclang-rt-dev e2fsprogs parallel bindfs

PREFIX ?= /usr/local
PACKAGE_BUILD := build-package

.PHONY: run test check test-build build deps clean install package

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

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVARNOK_TESTS=OFF >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target varnok

run: build
	./$(BUILD)/varnok

test-build: build
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNOK_SANITIZE=ON \
	  -DVARNOK_WERROR=ON -DVARNOK_RELEASE_BINARY=$(CURDIR)/$(BUILD)/varnok >/dev/null
	cmake --build $(TEST_BUILD) -j $(JOBS)

test: test-build
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)
	tests/fuzz/run 30
	tests/threads/run

# The quick tests only: the rules and classes (unit) and whole runs in process
# or headless (flow).
check: test-build
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS) -L 'unit|flow'

# Installs build/varnok and its manual page under PREFIX (DESTDIR honoured).
install: build
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	cmake --build $(BUILD) --target varnok_docs
	DESTDIR=$(DESTDIR) cmake --install $(BUILD)

# A Debian package, varnok_<version>_<arch>.deb, in the top folder.
package: deps
	$(call install_missing,dpkg-dev file)
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=Release -DVARNOK_TESTS=OFF \
	  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_CXX_FLAGS="-D_FORTIFY_SOURCE=2 -fstack-protector-strong" \
	  -DCMAKE_EXE_LINKER_FLAGS="-Wl,-z,relro,-z,now" >/dev/null
	cmake --build $(PACKAGE_BUILD) -j $(JOBS) --target varnok varnok_docs
	cd $(PACKAGE_BUILD) && cpack -G DEB >/dev/null
	cp $(PACKAGE_BUILD)/varnok_*.deb .

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(PACKAGE_BUILD) build-bench build-fuzz build-tsan
