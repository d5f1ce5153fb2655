# The two commands a new user runs: `make demo` and `make test`.
# Every target installs what is missing (Debian packages, via apt-get) first.

BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60

.PHONY: all deps configure build test demo bench sanitize fuzz package deb install uninstall clean windows

all: build

deps:
	@./tools/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: build
	./tools/demo.sh $(BUILD)

bench: build
	./tools/bench.sh $(BUILD)

# The whole suite once with AddressSanitizer + UndefinedBehaviorSanitizer and
# once with ThreadSanitizer, JUCE included.
sanitize: deps
	./tools/sanitize.sh

# Each fuzz target for FUZZ_SECONDS seconds.
fuzz: deps
	./tools/fuzz.sh $(FUZZ_SECONDS)

package: build
	cd $(BUILD) && cpack -G TGZ

# The Debian package; UPDATE_FILE=path/qdxvemo4__vNNN.bin puts a validated
# update file beside the program.
UPDATE_FILE ?=
deb: build
	./packaging/deb/make-deb.sh $(BUILD) "$(UPDATE_FILE)"

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

uninstall:
	@test -f $(BUILD)/install_manifest.txt || { echo "nothing installed from $(BUILD)"; exit 1; }
	xargs -d '\n' rm -fv < $(BUILD)/install_manifest.txt

clean:
	rm -rf $(BUILD)

# The three programs for Windows 10/11 (x86-64), cross-built with mingw-w64:
# the target's libpng, libjpeg and GoogleTest are built once from Debian's
# sources into WINDOWS_DEPS (kept across builds), the programs into
# WINDOWS_BUILD (Release, stripped).
WINDOWS_BUILD ?= build-windows
WINDOWS_DEPS ?= build-windows-deps
windows: deps
	JOBS=$(JOBS) ./tools/windows/build-deps.sh $(WINDOWS_DEPS)
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/WindowsToolchain.cmake \
	    -DCMAKE_BUILD_TYPE=Release -DQDX_WINDOWS_DEPS=$(abspath $(WINDOWS_DEPS))/prefix $(CMAKE_FLAGS)
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
