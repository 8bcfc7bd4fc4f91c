# The two set-up commands: `make run` and `make test` (plus `make bench` and `make install`).
BUILD_DIR ?= build
WERROR := $(if $(CI),ON,OFF)
# Where `make install` puts the program, its desktop entry and icon (PREFIX=/usr/local by default).
PREFIX ?= /usr/local

.PHONY: run test bench build configure bootstrap install fuzz fuzz-build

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

# Sanitizer builds, each in a build folder of its own with only the suites they run.
# `make sanitize` (CI): AddressSanitizer and UndefinedBehaviorSanitizer over every suite but the
# floors check, the screenshots and PAM.
# `make tsan` (by hand): ThreadSanitizer over the audio and library suites.
# SANITIZE_JOBS=N caps the build's and the tests' parallelism (all cores when unset).
SANITIZE_DIR ?= build-sanitize
SANITIZE_SUITES := platform audio library playback mediatools collections server secure shell \
	pages video editor convert mediaedit subtitles transport sharedui platform_media app
TSAN_DIR ?= build-tsan
TSAN_SUITES := audio library

.PHONY: sanitize tsan

sanitize: bootstrap
	@scripts/sanitize $(SANITIZE_DIR) address,undefined $(SANITIZE_SUITES)

tsan: bootstrap
	@scripts/sanitize $(TSAN_DIR) thread $(TSAN_SUITES)

# The fuzz targets (fuzz/): clang, libFuzzer, ASan and UBSan, in a build folder of their own.
FUZZ_DIR ?= build-fuzz

fuzz-build: bootstrap
	@scripts/fuzz build $(FUZZ_DIR)

fuzz: fuzz-build
	@scripts/fuzz run $(FUZZ_DIR)
