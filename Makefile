# The two set-up commands: `make run` and `make test` (plus `make bench` and `make install`).
BUILD_DIR ?= build
WERROR := $(if $(CI),ON,OFF)
# Where `make install` puts the program, its desktop entry and icon (PREFIX=/usr/local by default).
PREFIX ?= /usr/local

.PHONY: run test bench build configure bootstrap install

bootstrap:
	@scripts/bootstrap

configure: bootstrap
	@test -f $(BUILD_DIR)/CMakeCache.txt || cmake -S . -B $(BUILD_DIR) -G Ninja -DVARNEL_WERROR=$(WERROR) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR)

run: build
	@scripts/run $(BUILD_DIR)

test: build
	@scripts/test $(BUILD_DIR)

bench: build
	@scripts/bench $(BUILD_DIR)

install: build
	@cmake --install $(BUILD_DIR) --prefix $(PREFIX)
