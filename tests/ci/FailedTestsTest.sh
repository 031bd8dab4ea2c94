#!/usr/bin/env bash
# .ci/failed-tests on made-up ctest logs of one stage, one case a run:
#   TellTheFirstFailureByItsReportAndNameTheNext: the first failed test is
#     told by its sanitizer's error, first frames and summary (not by the lines
#     it printed before, nor by the frames past the first few), the next failed
#     tests are named, and a passed or skipped test is not mentioned.
#   TellXlibGivingUpPastTheNoiseOfTheExit: a test ended by Xlib losing its
#     server (each way Xlib and the suite say it) is told by that line and by
#     the sanitizer's report of the exit it raced, the framework's assertions
#     the exit raised by the dozen told once with their count.
#   TellTheLastLinesWhereNoneTells: a failed test whose lines match nothing
#     known is told by its last distinct lines, a line said many times once.
set -u
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
out=
expect() {
    grep -qF -- "$1" <<< "$out" || { echo "missing: $1"; status=1; }
}
refuse() {
    if grep -qF -- "$1" <<< "$out"; then echo "should not be there: $1"; status=1; fi
}
fits() {
    local lines
    lines=$(wc -l <<< "$out")
    ((lines <= 20)) || { echo "$lines lines: the printout's last lines cannot hold them"; status=1; }
    if grep -q $'\r' <<< "$out"; then echo "a carriage return reaches the printout"; status=1; fi
}
# A sanitizer's stack, frames <first> (0 unless given) to 9, each in a
# function named <name> and its number.
stack() {
    local f
    for f in $(seq "${2:-0}" 9); do echo "    #$f 0x4f in $1$f"; done
}
told() {
    [ -z "${SHOW:-}" ] || printf "%s\n" "$out"
    out=$(.ci/failed-tests "$work/ctest.log")
    ((status == 0)) || printf '%s\n' "--- what it printed:" "$out"
}

case "${1:-TellTheFirstFailureByItsReportAndNameTheNext}" in
TellTheFirstFailureByItsReportAndNameTheNext)
    {
        echo '      Start  7: Suite.Passes'
        echo '  1/4 Test  #7: Suite.Passes ......................   Passed    0.50 sec'
        echo '  2/4 Test  #9: Suite.Skips .......................***Skipped   0.10 sec'
        echo '  3/4 Test #11: Targets/Replay.Keeps/vst3_chunk  # GetParam() = "vst3_chunk" ....***Failed    3.99 sec'
        echo 'JUCE v7.0.5'
        for i in $(seq 1 40); do echo "Quorvane: a complaint of input $i"; done
        echo '==77==ERROR: AddressSanitizer: heap-use-after-free on address 0x602 at pc 0x4f bp 0x7f sp 0x7e'
        echo 'READ of size 8 at 0x602 thread T3'
        stack frame
        echo 'freed by thread T0 here:'
        stack freer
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
    fits
    told
    ;;
TellXlibGivingUpPastTheNoiseOfTheExit)
    # What Xlib prints when it gives up (its lines end in CR LF), one way a
    # row: how many of its first lines must be told, then the lines.
    ways=(
        '1|X connection to :99 broken (explicit kill or server shutdown).'
        '2|XIO:  fatal IO error 11 (Resource temporarily unavailable) on X server ":99"|      after 312 requests (312 known processed) with 0 events remaining.'
        '2|X Error of failed request:  BadWindow (invalid Window parameter)|  Major opcode of failed request:  20 (X_GetProperty)|  Resource id in failed request:  0x2a00004|  Serial number of failed request:  4711'
        '4|[xcb] Unknown sequence number while processing queue|[xcb] Most likely this is a multi-threaded client and XInitThreads has not been called|[xcb] Aborting, sorry about that.|orvo_tests: ../../src/xcb_io.c:269: poll_for_event: Assertion `!xcb_xlib_threads_sequence_lost'"'"' failed.'
        '1|orvo_tests: the X connection to ":99" broke (Broken pipe): ending at once, status 75'
    )
    for way in "${ways[@]}"; do
        IFS='|' read -r -a said <<< "$way"
        shown=${said[0]}
        said=("${said[@]:1}")
        {
            echo '      Start 23: Targets/CorpusReplay.Keeps/vst3_chunk'
            echo '  1/2 Test #23: Targets/CorpusReplay.Keeps/vst3_chunk  # GetParam() = "vst3_chunk" ...***Failed   12.31 sec'
            echo '[ RUN      ] Targets/CorpusReplay.Keeps/vst3_chunk'
            printf '%s\r\n' "${said[@]}"
            for i in $(seq 1 18); do
                echo "*** Leaked objects detected: 1 instance(s) of class Leaked$i"
                echo 'JUCE Assertion failure in juce_LeakedObjectDetector.h:92'
            done
            echo '================================================================='
            echo '==4242==ERROR: AddressSanitizer: heap-use-after-free on address 0x60b000001234 at pc 0x7f01 bp 0x7ffd sp 0x7ffc'
            echo 'READ of size 8 at 0x60b000001234 thread T0'
            echo '    #0 0x7f01 in juce::DeletedAtShutdown::deleteAll() juce_events/messages/juce_DeletedAtShutdown.cpp:62'
            stack exiting 1
            echo '0x60b000001234 is located 24 bytes inside of 112-byte region'
            echo 'freed by thread T4 here:'
            stack freeing
            echo 'previously allocated by thread T0 here:'
            stack allocating
            echo 'SUMMARY: AddressSanitizer: heap-use-after-free juce_DeletedAtShutdown.cpp:62 in juce::DeletedAtShutdown::deleteAll()'
            echo '==4242==ABORTING'
            echo '      Start 24: Suite.Next'
            echo '  2/2 Test #24: Suite.Next .......................   Passed    1.00 sec'
        } > "$work/ctest.log"
        out=$(.ci/failed-tests "$work/ctest.log")
        expect 'failed: Targets/CorpusReplay.Keeps/vst3_chunk (Failed, 12.31 sec)'
        for line in "${said[@]:0:shown}"; do expect "$line"; done
        expect 'JUCE Assertion failure in juce_LeakedObjectDetector.h:92  [18 times]'
        expect 'ERROR: AddressSanitizer: heap-use-after-free'
        expect '#0 0x7f01 in juce::DeletedAtShutdown::deleteAll()'
        expect 'freed by thread T4 here:'
        expect 'SUMMARY: AddressSanitizer: heap-use-after-free'
        fits
        count=$(grep -cF 'JUCE Assertion failure' <<< "$out")
        ((count == 1)) || { echo "the framework's assertion told $count times"; status=1; }
        told
    done
    ;;
TellTheLastLinesWhereNoneTells)
    {
        echo '  1/1 Test  #5: Suite.Stalls ......................***Timeout 600.01 sec'
        for i in $(seq 1 30); do echo "Quorvane: played input $i of 30"; done
        echo 'Quorvane: the message thread stopped answering at input 30'
        for i in $(seq 1 25); do echo 'Quorvane: still waiting for the message thread'; done
        echo
    } > "$work/ctest.log"
    out=$(.ci/failed-tests "$work/ctest.log")
    expect 'failed: Suite.Stalls (Timeout, 600.01 sec)'
    expect 'Quorvane: the message thread stopped answering at input 30'
    expect 'Quorvane: still waiting for the message thread  [25 times]'
    expect 'Quorvane: played input 30 of 30'
    refuse 'input 1 of 30'
    fits
    told
    ;;
*)
    echo "no such case: $1"
    exit 2
    ;;
esac
exit "$status"
