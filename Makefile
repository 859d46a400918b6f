# Two commands do everything on a fresh Debian 12 machine:
#   make run   installs what the build needs, builds build/varnok and starts it
#   make test  installs what the build needs and runs every test in a sanitizer build
BUILD := build
TEST_BUILD := build-test
JOBS := $(shell nproc 2>/dev/null || echo 2)
PACKAGES := cmake g++ make pkg-config libncurses-dev ncurses-term libgtest-dev libgmock-dev \
	googletest libbenchmark-dev libvterm-dev tmux

.PHONY: run test build deps clean

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  if [ "$$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi; \
	  $$sudo apt-get update -qq && \
	  $$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	fi

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVARNOK_TESTS=OFF >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target varnok

run: build
	./$(BUILD)/varnok

test: deps
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVARNOK_SANITIZE=ON >/dev/null
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(TEST_BUILD)
