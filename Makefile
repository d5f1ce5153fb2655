# The two commands a new user runs: `make demo` and `make test`.
# Every target installs what is missing (Debian packages, via apt-get) first.

BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60

.PHONY: all deps configure build test demo bench sanitize fuzz package deb install uninstall clean windows \
	windows-configure windows-tests windows-bench windows-package windows-screenshots

all: build

deps:
	@./tools/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -DQDX_WINDOWS_BUILD=$(abspath $(WINDOWS_BUILD)) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build windows-tests
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: build
	./tools/demo.sh $(BUILD)

bench: build windows-bench
	./tools/bench.sh $(BUILD) $(WINDOWS_BUILD)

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
# update file beside the program, and its .minisig when there is one (a build
# with QDX_UPDATE_PUBLIC_KEYS in CMAKE_FLAGS requires it valid).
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
# WINDOWS_BUILD (Release, stripped). The tree also holds the platform-neutral
# test suites, which only windows-tests builds, and the benchmark of the
# Windows transport, which only windows-bench builds.
WINDOWS_BUILD ?= build-windows
WINDOWS_DEPS ?= build-windows-deps
windows-configure: deps
	JOBS=$(JOBS) ./tools/windows/build-deps.sh $(WINDOWS_DEPS)
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/WindowsToolchain.cmake \
	    -DCMAKE_BUILD_TYPE=Release -DQDX_WINDOWS_DEPS=$(abspath $(WINDOWS_DEPS))/prefix -DQDX_BUILD_TESTS=ON -DQDX_BUILD_BENCH=ON $(CMAKE_FLAGS)

windows: windows-configure
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# The three programs and the test suites `make test` runs under Wine.
# Without mingw-w64 nothing is built and those tests say they are skipped; a
# build that fails leaves no suite behind, so that they fail rather than run
# an old one, and the Linux tests still run.
windows-tests: deps
	@if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1; then \
	    echo "windows-tests: skipped: mingw-w64 is not installed"; \
	elif ! $(MAKE) --no-print-directory windows-configure || \
	    ! cmake --build $(WINDOWS_BUILD) --target all qdx_windows_suites -j $(JOBS); then \
	    rm -f $(WINDOWS_BUILD)/tests/*/*_tests.exe; \
	    echo "windows-tests: the Windows test suites did not build; their tests under Wine fail"; \
	fi

# The benchmark `make bench` runs under Wine (bench/windows_transfer.sh).
# Without mingw-w64, or when it does not build, none is left behind and
# tools/bench.sh says it is skipped; the Linux benchmarks still run.
windows-bench: deps
	@if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1; then \
	    echo "windows-bench: skipped: mingw-w64 is not installed"; \
	elif ! $(MAKE) --no-print-directory windows-configure || \
	    ! cmake --build $(WINDOWS_BUILD) --target windows_transfer_bench -j $(JOBS); then \
	    rm -f $(WINDOWS_BUILD)/bench/windows_transfer_bench.exe; \
	    echo "windows-bench: the Windows benchmark did not build; it is skipped"; \
	fi

# Every screen of the Windows window in English, Japanese, Simplified Chinese
# and Russian, under Wine, driven as in the test window_wine: into
# docs/screenshots (about five minutes).
windows-screenshots: build windows
	QDX_WINE_TEMPLATE=$(abspath $(BUILD))/wine-template tests/windows/window_wine.sh \
	    $(WINDOWS_BUILD)/app/QDXVemo4UpdateProgram.exe $(WINDOWS_BUILD)/tools/update/qdxvemo4-update.exe \
	    $(BUILD)/tools/sim/qdxvemo4-sim $(BUILD)/tools/qdxvemo4-updfile docs/screenshots all

# What a maker ships for Windows, in WINDOWS_BUILD/package/: a portable zip
# and an NSIS installer (packaging/windows/make-package.sh). UPDATE_FILE is
# judged by the Linux build's qdxvemo4-updfile, built for it; SIGN_CERT and
# SIGN_KEY (SIGN_PASS_FILE, SIGN_TIMESTAMP_URL) sign every program and the
# installer; without SIGN_TIMESTAMP_URL only with SIGN_NO_TIMESTAMP=1.
SIGN_CERT ?=
SIGN_KEY ?=
SIGN_PASS_FILE ?=
SIGN_TIMESTAMP_URL ?=
SIGN_NO_TIMESTAMP ?=
windows-package: windows
	@if [ -n "$(UPDATE_FILE)" ]; then $(MAKE) --no-print-directory configure && \
	    cmake --build $(BUILD) --target qdxvemo4-updfile -j $(JOBS); fi
	UPDFILE_TOOL=$(abspath $(BUILD))/tools/qdxvemo4-updfile SIGN_CERT="$(SIGN_CERT)" SIGN_KEY="$(SIGN_KEY)" \
	    SIGN_PASS_FILE="$(SIGN_PASS_FILE)" SIGN_TIMESTAMP_URL="$(SIGN_TIMESTAMP_URL)" \
	    SIGN_NO_TIMESTAMP="$(SIGN_NO_TIMESTAMP)" \
	    ./packaging/windows/make-package.sh $(WINDOWS_BUILD) "$(UPDATE_FILE)"
