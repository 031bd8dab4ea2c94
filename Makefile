# Orvo PL-7: set-up and everyday commands. Every target installs what is
# missing first, so a fresh Debian machine needs nothing but make.

SHELL := /bin/bash
ROOT := $(CURDIR)
JOBS ?= $(shell nproc)

# ccache hits from any clone of the repository.
export CCACHE_BASEDIR := $(ROOT)
export CCACHE_NOHASHDIR := 1
export CCACHE_SLOPPINESS := time_macros,pch_defines,include_file_mtime,include_file_ctime
export CCACHE_MAXSIZE ?= 5G

# Installed fonts with CJK and emoji outlines: the editor draws what its
# embedded fonts lack with the machine's fonts, and the tests draw with these.
FALLBACK_FONTS := fonts-droid-fallback fonts-symbola
PACKAGES := cmake g++ ninja-build ccache pkg-config juce-modules-source \
	libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth libfftw3-dev \
	libfreetype-dev libfontconfig1-dev libasound2-dev libjack-jackd2-dev \
	libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev libxext-dev \
	$(FALLBACK_FONTS)

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
# Extra CMake options for every build, e.g. CMAKE_EXTRA=-DORVO_WERROR=ON (CI sets it).
CMAKE_EXTRA ?=
CONFIGURE := cmake -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON $(CMAKE_EXTRA)

.PHONY: all deps run test includes bench sanitize tsan hostcheck clean

all: test

deps:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
		echo "Installing:" $$missing; \
		$(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi

build/release/build.ninja: CMakeLists.txt | deps
	$(CONFIGURE) -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DORVO_TESTS=OFF

run: deps build/release/build.ninja
	cmake --build build/release --target OrvoPL7_All -j $(JOBS)
	./build/release/OrvoPL7_artefacts/Release/Standalone/"Orvo PL-7"

build/debug/build.ninja: CMakeLists.txt | deps
	$(CONFIGURE) -S . -B build/debug -DCMAKE_BUILD_TYPE=Debug -DORVO_TESTS=ON

test: deps build/debug/build.ninja
	python3 tools/includes/check_arrows.py
	cmake --build build/debug --target orvo_tests -j $(JOBS)
	cd build/debug && xvfb-run -a -s "-screen 0 1920x1200x24" ctest --output-on-failure -j $(JOBS)

# The include rules: the allowed arrows between folders (ARCHITECTURE.md),
# then every header compiled alone. The build uses no precompiled header, so
# it compiles every source on its own includes, and with it every header that
# its own source includes first; the check compiles the other headers.
includes: deps build/debug/build.ninja
	python3 tools/includes/check_arrows.py
	JOBS=$(JOBS) python3 tools/includes/check_includes.py build/debug headers

build/sanitize/build.ninja: CMakeLists.txt | deps
	$(CONFIGURE) -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DORVO_TESTS=ON -DORVO_SANITIZE=ON

sanitize: deps build/sanitize/build.ninja
	cmake --build build/sanitize --target orvo_tests -j $(JOBS)
	cd build/sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
		LSAN_OPTIONS=suppressions=$(ROOT)/tests/support/leak-suppressions.txt \
		xvfb-run -a -s "-screen 0 1920x1200x24" ctest --output-on-failure -j $(JOBS)

build/tsan/build.ninja: CMakeLists.txt | deps
	$(CONFIGURE) -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DORVO_TESTS=ON -DORVO_TSAN=ON

# The tests that run the audio thread against another thread, under ThreadSanitizer.
# setarch -R: TSan cannot map its shadow memory under high-entropy ASLR.
tsan: deps build/tsan/build.ninja
	cmake --build build/tsan --target orvo_tests -j $(JOBS)
	cd build/tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
		setarch -R xvfb-run -a -s "-screen 0 1920x1200x24" ctest -L tsan --output-on-failure -j $(JOBS)

build/bench/build.ninja: CMakeLists.txt | deps
	$(CONFIGURE) -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DORVO_TESTS=OFF -DORVO_BENCH=ON

bench: deps build/bench/build.ninja
	cmake --build build/bench --target orvo_bench -j $(JOBS)
	./build/bench/orvo_bench

clean:
	rm -rf build

build/hostcheck/build.ninja: CMakeLists.txt | deps
	$(CONFIGURE) -S . -B build/hostcheck -DCMAKE_BUILD_TYPE=Release -DORVO_TESTS=OFF -DORVO_HOSTCHECK=ON

# Loads the Release VST3 and LV2 bundles in a JUCE-based host and prints what it sees.
hostcheck: deps build/hostcheck/build.ninja
	cmake --build build/hostcheck --target OrvoPL7_VST3 OrvoPL7_LV2 orvo_hostcheck -j $(JOBS)
	./build/hostcheck/orvo_hostcheck_artefacts/Release/orvo_hostcheck VST3 "build/hostcheck/OrvoPL7_artefacts/Release/VST3/Orvo PL-7.vst3"
	rm -rf build/hostcheck/home && mkdir -p build/hostcheck/home/.lv2
	cp -r "build/hostcheck/OrvoPL7_artefacts/Release/LV2/Orvo PL-7.lv2" build/hostcheck/home/.lv2/
	HOME=$(ROOT)/build/hostcheck/home ./build/hostcheck/orvo_hostcheck_artefacts/Release/orvo_hostcheck LV2 "https://quorvane.com/plugins/orvo-pl7"
