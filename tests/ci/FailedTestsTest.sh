#!/usr/bin/env bash
# .ci/failed-tests on a ctest log of one stage: the first failed test is told
# by its sanitizer's error, first frames and summary (not by the lines it
# printed before, nor by the frames past the first few), the next failed
# tests are named, and a passed or skipped test is not mentioned.
set -u
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

{
    echo '      Start  7: Suite.Passes'
    echo '  1/4 Test  #7: Suite.Passes ......................   Passed    0.50 sec'
    echo '  2/4 Test  #9: Suite.Skips .......................***Skipped   0.10 sec'
    echo '  3/4 Test #11: Targets/Replay.Keeps/vst3_chunk  # GetParam() = "vst3_chunk" ....***Failed    3.99 sec'
    echo 'JUCE v7.0.5'
    for i in $(seq 1 40); do echo "Quorvane: a complaint of input $i"; done
    echo '==77==ERROR: AddressSanitizer: heap-use-after-free on address 0x602 at pc 0x4f bp 0x7f sp 0x7e'
    echo 'READ of size 8 at 0x602 thread T3'
    for f in $(seq 0 9); do echo "    #$f 0x4f in frame$f src/plugin/Where.cpp:$f"; done
    echo 'freed by thread T0 here:'
    for f in $(seq 0 9); do echo "    #$f 0x4f in freer$f src/plugin/Where.cpp:$f"; done
    echo 'Shadow bytes around the buggy address:'
    echo '  0x0c047fff8000: fa fa fa fa fa fa fa fa fa fa fa fa fa fa fa fa'
    echo 'SUMMARY: AddressSanitizer: heap-use-after-free src/plugin/Where.cpp:0 in frame0'
    echo '      Start 12: Suite.Next'
    echo '  4/4 Test #12: Suite.Gtest .......................***Failed    1.00 sec'
    echo '/src/tests/x.cpp:12: Failure'
    echo 'Expected equality of these values:'
    echo
    echo '99% tests passed, 2 tests failed out of 4'
} > "$work/ctest.log"

out=$(.ci/failed-tests "$work/ctest.log")
status=0
expect() {
    grep -qF -- "$1" <<< "$out" || { echo "missing: $1"; status=1; }
}
refuse() {
    if grep -qF -- "$1" <<< "$out"; then echo "should not be there: $1"; status=1; fi
}
expect 'failed: Targets/Replay.Keeps/vst3_chunk (Failed, 3.99 sec)'
expect 'ERROR: AddressSanitizer: heap-use-after-free'
expect 'READ of size 8'
expect '#4 0x4f in frame4'
expect 'freed by thread T0 here:'
expect '#0 0x4f in freer0'
expect 'SUMMARY: AddressSanitizer: heap-use-after-free'
expect 'also failed: Suite.Gtest (Failed, 1.00 sec)'
refuse 'frame5'
refuse 'Quorvane'
refuse 'Shadow bytes'
refuse 'Suite.Passes'
refuse 'Suite.Skips'
lines=$(wc -l <<< "$out")
((lines <= 20)) || { echo "$lines lines: the printout's last lines cannot hold them"; status=1; }
((status == 0)) || printf '%s\n' "--- what it printed:" "$out"
exit "$status"
