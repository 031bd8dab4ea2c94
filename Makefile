# Orvo PL-7: set-up and everyday commands. Every target installs what is
# missing first, so a fresh Debian machine needs nothing but make.

SHELL := /bin/bash
ROOT := $(CURDIR)
JOBS ?= $(shell nproc)

# ccache hits from any clone of the repository. Its depend mode takes a
# file's includes from the compiler's own dependency list: without it, every
# miss (every file of a cold cache) runs the preprocessor over the framework's
# headers first, half a second a file.
export CCACHE_BASEDIR := $(ROOT)
export CCACHE_NOHASHDIR := 1
export CCACHE_SLOPPINESS := time_macros,pch_defines,include_file_mtime,include_file_ctime
export CCACHE_DEPEND := 1
# The framework's precompiled header weighs 400 MB: ccache hashes it once a
# build, not once a file that uses it.
export CCACHE_INODECACHE := 1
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

.PHONY: all deps fuzz-deps run test includes bench sanitize tsan fuzz hostcheck clean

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

# Each test run keeps ctest's log in its build folder and ends with its
# slowest tests and their seconds, so one that slows the run is seen. Only the
# tests that open dialogs use the run's X screen: the others run with no
# display (CMakeLists.txt), so no X server can end them.
CTEST := ctest --output-on-failure -j $(JOBS) -O ctest.log
SLOWEST := status=$$?; $(ROOT)/.ci/slowest-tests ctest.log; exit $$status

test: deps build/debug/build.ninja
	python3 tools/includes/check_arrows.py
	cmake --build build/debug --target orvo_tests -j $(JOBS)
	cd build/debug && xvfb-run -a -s "-screen 0 1920x1200x24" $(CTEST); $(SLOWEST)

# The include rules: the allowed arrows between folders (ARCHITECTURE.md),
# then every header compiled alone. The debug build compiles every source on
# its own includes (the framework's precompiled header goes only to a source
# that reads that header first anyway), and with it every header that its own
# source includes first; the check compiles the other headers.
includes: deps build/debug/build.ninja
	python3 tools/includes/check_arrows.py
	JOBS=$(JOBS) python3 tools/includes/check_includes.py build/debug headers

build/sanitize/build.ninja: CMakeLists.txt | deps
	$(CONFIGURE) -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DORVO_TESTS=ON -DORVO_SANITIZE=ON

# The build runs one instrumented program, the framework's LV2 manifest
# helper, which loads the plug-in to write its description: the leaks of a
# program that writes three files and ends are not the suite's to judge.
sanitize: deps build/sanitize/build.ninja
	ASAN_OPTIONS=detect_leaks=0 cmake --build build/sanitize --target orvo_tests -j $(JOBS)
	cd build/sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
		LSAN_OPTIONS=suppressions=$(ROOT)/tests/support/leak-suppressions.txt \
		xvfb-run -a -s "-screen 0 1920x1200x24" $(CTEST); $(SLOWEST)

# Fuzzing (fuzz/): a libFuzzer target for every reader of outside files (the
# host's state, a user preset, the MIDI mappings file, the editor's and the
# standalone's settings files), end to end, and beside each one that runs the
# reader alone (<format>_reader), hundreds of inputs a second, and one that
# plays a host's calls on the built VST3 bundle (vst3_host_calls); built with
# clang under ASan and UBSan in build/fuzz, the framework's modules with it.
# All targets run side by side, one process (one core) each, each for
# FUZZ_SECONDS of wall-clock time (so the default is 10 minutes in total):
# make fuzz FUZZ_SECONDS=1800. Each starts from the committed corpus
# (fuzz/corpus/<format>), the hostile tables' cases and the instrument's own
# documents (written to build/fuzz/seeds) and what earlier runs found new
# (build/fuzz/corpus, the scratch corpus; the committed one is never
# written), with a dictionary of the format's names (fuzz/dict). A crash,
# leak, hang past FUZZ_TIMEOUT seconds, memory past FUZZ_RSS_MB or a broken
# promise is kept once per distinct find in build/fuzz/found/<target>, the
# run goes on past it (fuzz/run.sh), and make fuzz fails at the end (the run
# after it moves them to build/fuzz/found.previous). The summary shows, per
# target, each find with its reproducer, the framework's assertions the
# inputs raised, by place, and whether leak detection stayed on. Each target's
# run ends within FUZZ_SECONDS and a grace for its last input and the second
# look at it (fuzz/run.sh); a run past FUZZ_LIMIT seconds is stopped from
# outside, said in its summary, and fails make fuzz.
FUZZ_PACKAGES := clang libclang-rt-14-dev
FUZZ_SECONDS ?= 600
FUZZ_TIMEOUT ?= 10
FUZZ_RSS_MB ?= 2048
FUZZ_LIMIT = $$(($(FUZZ_SECONDS) + 6 * $(FUZZ_TIMEOUT) + 120))
FUZZ_TARGETS = $(shell sed -n 's/^set(ORVO_FUZZ_TARGETS \(.*\))$$/\1/p' CMakeLists.txt)

fuzz-deps: deps
	@missing=$$(for p in $(FUZZ_PACKAGES); do dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
		echo "Installing:" $$missing; \
		$(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi

build/fuzz/build.ninja: CMakeLists.txt | fuzz-deps
	CC=clang CXX=clang++ $(CONFIGURE) -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Debug -DORVO_TESTS=OFF \
		-DORVO_SANITIZE=ON -DORVO_FUZZ=ON

fuzz: fuzz-deps build/fuzz/build.ninja
	cmake --build build/fuzz --target $(addprefix fuzz_,$(FUZZ_TARGETS)) orvo_fuzz_seeds -j $(JOBS)
	rm -rf build/fuzz/seeds build/fuzz/found.previous build/fuzz/tmp build/fuzz/assertions build/fuzz/logs build/fuzz/slow
	! [ -d build/fuzz/found ] || mv build/fuzz/found build/fuzz/found.previous
	LSAN_OPTIONS=suppressions=$(ROOT)/tests/support/leak-suppressions.txt ./build/fuzz/orvo_fuzz_seeds build/fuzz/seeds
	@for t in $(FUZZ_TARGETS); do { \
		timeout -k 10 $(FUZZ_LIMIT) fuzz/run.sh $$t $(FUZZ_SECONDS) $(FUZZ_TIMEOUT) $(FUZZ_RSS_MB); status=$$?; \
		if [ $$status = 124 ] || [ $$status = 137 ]; then \
			mkdir -p build/fuzz/found/$$t; echo "$$t was stopped past make fuzz's limit of $(FUZZ_LIMIT) s" | \
				tee build/fuzz/found/$$t/stopped-by-make > build/fuzz/logs/$$t.summary; \
		fi; } & done; wait
	@for t in $(FUZZ_TARGETS); do cat build/fuzz/logs/$$t.summary; done
	@found=$$(find build/fuzz/found -type f ! -name 'tally-*' ! -name '*.txt' | sort); \
	if [ -n "$$found" ]; then echo "make fuzz found (logs in build/fuzz/logs):"; echo "$$found"; exit 1; fi

build/tsan/build.ninja: CMakeLists.txt | deps
	$(CONFIGURE) -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DORVO_TESTS=ON -DORVO_TSAN=ON

# The tests that run the audio thread against another thread, under ThreadSanitizer.
# setarch -R: TSan cannot map its shadow memory under high-entropy ASLR.
tsan: deps build/tsan/build.ninja
	cmake --build build/tsan --target orvo_tests -j $(JOBS)
	cd build/tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
		setarch -R xvfb-run -a -s "-screen 0 1920x1200x24" $(CTEST) -L tsan; $(SLOWEST)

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
