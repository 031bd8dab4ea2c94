#!/usr/bin/env bash
# fuzz/run.sh driven by a fake fuzz target, one case a call (the suite runs
# each as a test of its own): tests/fuzz/FuzzRunTest.sh <case>.
#
# The fake stands where the fuzz build keeps a target (ORVO_FUZZ_BUILD) and
# answers as libFuzzer does: each start does what the next line of its plan
# says (hang while fuzzing or while running its start corpus; or end with a
# crash or timeout report and its input), and the second look at an input
# does what FAKE_RERUN says (end in so much processor time, run past the
# limit, or outlive the wall clock spending a little time, none or more than
# the limit). Past its plan it stops with no input to blame, which ends the
# run at once.
#
# Each case holds on a machine at any load: a run is given far more time
# than its plan needs (a run that is done ends at once), the script's grace
# is generous wherever the fake ends by itself, and a clock the fake must
# wait out is given room for a loaded machine's stalls. Cases whose rows wait
# out a clock run their rows side by side, each in a build folder of its own.
set -u
cd "$(dirname "$0")/../.."
case=${1:?a case}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ORVO_FUZZ_BUILD=$work/build ORVO_FUZZ_GRACE=60 FAKE_WORK=$work
target=fake_probe
mkdir -p "$ORVO_FUZZ_BUILD"

cat > "$ORVO_FUZZ_BUILD/fuzz_$target" <<'FAKE'
#!/usr/bin/env bash
prefix= total=
for arg; do
    case $arg in
        -artifact_prefix=*) prefix=${arg#-artifact_prefix=} ;;
        -max_total_time=*) total=${arg#-max_total_time=} ;;
    esac
done
# Spins until this process has spent $1 ms of processor time.
tick=$(getconf CLK_TCK)
burn() {
    local f
    while read -ra f < "/proc/$$/stat" && (((f[13] + f[14]) * 1000 / tick < $1)); do :; done
}
# The processor time this process has spent, in ms.
spent() {
    local f
    read -ra f < "/proc/$$/stat"
    echo $(((f[13] + f[14]) * 1000 / tick))
}
# A process the loaded machine gives a moment now and then.
crawl() {
    local spent=0
    while :; do spent=$((spent + 20)); burn $spent; sleep 0.3; done
}
if [ -z "$prefix" ]; then
    # The second look at one input, named last.
    IFS=: read -r how cpu wall <<< "${FAKE_RERUN:-}"
    echo "Running: ${!#}"
    # The empty input the entry sets up with (a look that never ends it is
    # still setting up).
    [ "$how" = setup ] || echo "orvo fuzz: the input ran in 3000 ms of CPU"
    case $how in
        cpu) echo "orvo fuzz: the input ran in $cpu ms of CPU"; echo "Executed ${!#} in $wall ms" ;;
        # An input that works for so much processor time and ends.
        finite) burn "$cpu"; echo "orvo fuzz: the input ran in $cpu ms of CPU" ;;
        # The same run twice, as libFuzzer's leak check runs an input that
        # ends holding more memory than before: each run says its own time.
        twice) for run in 1 2; do burn $((run * cpu)); echo "orvo fuzz: the input ran in $cpu ms of CPU"; done ;;
        # The same, the machine stalling it for good near the end of the
        # second run.
        stalled) burn "$cpu"; echo "orvo fuzz: the input ran in $cpu ms of CPU"; burn $((2 * cpu)); kill -STOP $$ ;;
        # A hang that works a little now and then: 5 ms every 65 ms.
        slow)
            exec {never}<> <(:)
            spent=0
            while :; do spent=$((spent + 5)); burn $spent; read -t 0.06 -u "$never"; done ;;
        past) echo "orvo fuzz: the input ran past 1 s of CPU"; exit 1 ;;
        # A set-up the loaded machine gives a moment now and then.
        setup) crawl ;;
        waits) exec sleep 1000 ;;
        # Past the limit, with nothing in the process to end it: half the
        # limit again past it, counted from the end of the set-up, since the
        # script starts counting when it sees that end.
        spins) burn $(($(spent) + 1500)); exec sleep 1000 ;;
    esac
    exit 0
fi
echo "$total" >> "$FAKE_WORK/totals"
start=$(wc -l < "$FAKE_WORK/totals")
read -r what report < <(sed -n "${start}p" "$FAKE_WORK/plan")
case $what in
    hang) echo "#2	INITED cov: 1 ft: 1 corp: 1/1b exec/s: 0 rss: 1Mb"; exec sleep 1000 ;;
    stuck) exec sleep 1000 ;; # still running its start corpus
    # Fuzzing, past its time: on a loaded machine, or spinning.
    crawl) echo "#2	INITED cov: 1 ft: 1 corp: 1/1b exec/s: 0 rss: 1Mb"; crawl ;;
    spin) echo "#2	INITED cov: 1 ft: 1 corp: 1/1b exec/s: 0 rss: 1Mb"; while :; do :; done ;;
    crash | timeout | leak)
        sed "s/@START@/$start/g" "$report" >&2
        echo "input of start $start" > "$prefix$what-$(echo "$start" | sha1sum | cut -c1-40)"
        exit 1 ;;
    *) echo "INFO: the plan is done"; exit 1 ;;
esac
FAKE
chmod +x "$ORVO_FUZZ_BUILD/fuzz_$target"

fail() {
    echo "FAILED: $case: $*"
    echo "--- summary"; cat "$ORVO_FUZZ_BUILD/logs/$target.summary" 2> /dev/null
    echo "--- log"; tail -40 "$ORVO_FUZZ_BUILD/logs/$target.log" 2> /dev/null
    exit 1
}

# A crash report as the address sanitizer prints one, with two frames of
# our own below the sanitizer's (each "function file:line").
report() {
    local name=$1 first=$2 second=$3
    cat > "$work/$name" <<REPORT
==@START@==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x6020000000@START@1 at pc 0x55d1a2 bp 0x7ffd sp 0x7ffc
READ of size 1 at 0x6020000000@START@1 thread T0
    #0 0x55d1a2@START@ in __asan_memcpy (/build/fuzz/fuzz_fake_probe+0x4c2d5d) (BuildId: 1234abcd)
    #1 0x55d1b3@START@ in $first
    #2 0x55d1c4@START@ in $second
    #3 0x55d1d5@START@ in qv::propertiesfile::read(juce::File const&, qv::propertiesfile::Layout const&) /src/state/PropertiesFileCheck.cpp:300:5
    #4 0x55d1e6@START@ in fuzzer::Fuzzer::ExecuteCallback(unsigned char const*, unsigned long) (/build/fuzz/fuzz_fake_probe+0x1c2d5d)
REPORT
}

# A hang as libFuzzer reports one: the alarm's own frames, then the given
# frames (each "function file:line"), where the alarm landed.
hang() {
    local name=$1 i=3 frame
    shift
    {
        echo "ALARM: working on the last Unit for 1 seconds"
        echo "==@START@== ERROR: libFuzzer: timeout after 1 seconds"
        echo "    #0 0x55d1a2@START@ in __sanitizer_print_stack_trace (/build/fuzz/fuzz_fake_probe+0x4c2d5d) (BuildId: 1234abcd)"
        echo "    #1 0x55d1b3@START@ in fuzzer::Fuzzer::AlarmCallback() (/build/fuzz/fuzz_fake_probe+0x1c2d5d) (BuildId: 1234abcd)"
        echo "    #2 0x7f2d8b05a@START@  (/lib/x86_64-linux-gnu/libc.so.6+0x3bfcf) (BuildId: 5f2a9e)"
        for frame; do
            echo "    #$i 0x55d1c$i@START@ in $frame"
            i=$((i + 1))
        done
        echo
        echo "SUMMARY: libFuzzer: timeout"
    } > "$work/$name"
}

# A leak as the leak sanitizer reports one: the block made by the
# framework's code (each "function file:line") called from the given frames.
leak() {
    local name=$1 i=2 frame
    shift
    {
        echo "=================================================================="
        echo "==@START@==ERROR: LeakSanitizer: detected memory leaks"
        echo
        echo "Direct leak of 2@START@ byte(s) in 1 object(s) allocated from:"
        echo "    #0 0x55d1a2@START@ in malloc (/build/fuzz/fuzz_fake_probe+0x4c2d5d) (BuildId: 1234abcd)"
        echo "    #1 0x55d1b3@START@ in juce::String::String(char const*) /usr/share/juce/modules/juce_core/text/juce_String.cpp:310:5"
        for frame; do
            echo "    #$i 0x55d1c$i@START@ in $frame"
            i=$((i + 1))
        done
        echo
        echo "SUMMARY: AddressSanitizer: 2@START@ byte(s) leaked in 1 allocation(s)."
    } > "$work/$name"
}

# Runs the fake for the given seconds with a time limit of one second a
# input, and says how long the run took. A run that does not end is stopped
# far past anything a loaded machine makes of its time.
runFor() {
    local seconds=$1 began=$SECONDS
    ${TRACE:-} ${ON_CORE:+taskset -c "$ON_CORE"} timeout -k 5 $((seconds + 300)) fuzz/run.sh "$target" "$seconds" 1 2048 > /dev/null 2>&1
    ran=$((SECONDS - began))
}

# Gives the row named $1 a build folder of its own, with the fake in it, so
# that rows can run side by side.
ownFolder() {
    export ORVO_FUZZ_BUILD=$work/$1/build FAKE_WORK=$work/$1
    mkdir -p "$ORVO_FUZZ_BUILD" && cp "$work/build/fuzz_$target" "$ORVO_FUZZ_BUILD/"
}

# Waits for the rows started in the background (their process ids); fails if
# any failed.
allPassed() {
    local row failed=0
    for row; do wait "$row" || failed=1; done
    return "$failed"
}

# The inputs kept as finds of a kind (crash, timeout, overran).
reproducers() {
    find "$ORVO_FUZZ_BUILD/found/$target" -type f -name "$1-*" ! -name '*.txt' 2> /dev/null | wc -l
}

# The processors this test may use, one a line.
allowedCores() {
    local part
    IFS=, read -ra parts <<< "$(sed -n 's/^Cpus_allowed_list:\s*//p' /proc/self/status)"
    for part in "${parts[@]}"; do
        seq "${part%-*}" "${part#*-}"
    done
}
cores=($(allowedCores)) looksOnCores=0

# A timeout's input whose second look does what FAKE_RERUN says ($1), with
# the run on one core shared with so many spinning processes ($2, none: the
# run may use every core), a grace of $3 s: $4 finds kept, and the summary
# or the find says $5. Each case waits out the wall clock, so they run side
# by side (each on a core of its own where there are enough), each with a
# build folder of its own.
lookCase() {
    local rerun=$1 spinners=$2 grace=$3 isFind=$4 says=$5 own=$rerun-$2 core= spinning=() i
    export ORVO_FUZZ_BUILD=$work/$own/build FAKE_WORK=$work/$own
    mkdir -p "$ORVO_FUZZ_BUILD" && cp "$work/build/fuzz_$target" "$ORVO_FUZZ_BUILD/"
    report "$own/timeout.txt" "qv::fuzz::vst3HostCalls(unsigned char const*, unsigned long) /fuzz/Vst3HostCallsTarget.cpp:88:5" \
        "LLVMFuzzerTestOneInput /fuzz/main/FuzzEntry.cpp:150:9"
    sed -i 's/AddressSanitizer: heap-buffer-overflow.*/libFuzzer: timeout after 1 seconds/' "$FAKE_WORK/timeout.txt"
    printf 'timeout %s\n' "$FAKE_WORK/timeout.txt" > "$FAKE_WORK/plan"
    if ((spinners > 0)); then
        core=${cores[$(((${#cores[@]} - looksOnCores % ${#cores[@]}) % ${#cores[@]}))]}
        trap 'kill "${spinning[@]}" 2> /dev/null' EXIT
        for ((i = 0; i < spinners; i++)); do
            taskset -c "$core" bash -c 'while :; do :; done' &
            spinning+=($!)
        done
    fi
    FAKE_RERUN=$rerun ON_CORE=$core ORVO_FUZZ_GRACE=$grace runFor 60
    ((spinners == 0)) || kill "${spinning[@]}" 2> /dev/null
    (($(reproducers timeout) == isFind)) ||
        fail "second look $rerun beside $spinners spinning: $(reproducers timeout) finds kept, expected $isFind; it said: $(grep -rh 'second look' "$ORVO_FUZZ_BUILD/logs/$target.summary" "$ORVO_FUZZ_BUILD/found/$target" 2> /dev/null | head -3)"
    grep -rqF "$says" "$ORVO_FUZZ_BUILD/logs/$target.summary" "$ORVO_FUZZ_BUILD/found/$target" ||
        fail "second look $rerun beside $spinners spinning: neither the summary nor the find says \"$says\""
}

case $case in
    EndsOnTimeWhenATargetHangs)
        # A target that never ends, whatever its time: the start is stopped
        # past its time and grace, and the run says so and ends. Stopped
        # while fuzzing, it ignored its limits (a find) when it waits
        # spending nothing or spins past twice the limit in processor time;
        # spending a little, it met a machine too loaded for the run (no
        # find), as it did still running its start corpus, where libFuzzer
        # does not look at its time. Each run has seconds enough to fill its
        # start corpus and still begin a start on a loaded machine (no start
        # begins with less than five seconds left), and the spinning start
        # grace enough to spend twice the limit where the machine gives it a
        # thirtieth of a core (it is stopped as soon as it has). The fake
        # never ends by itself, so a run that ended did so because the script
        # stopped it; the slack is what a loaded machine adds to the script's
        # own steps before and after.
        endsOnTime() {
            local plan=$1 seconds=$2 grace=$3 finds=$4 says=$5 slack=60
            ownFolder "$plan"
            echo "$plan" > "$FAKE_WORK/plan"
            ORVO_FUZZ_GRACE=$grace runFor "$seconds"
            ((ran <= seconds + 1 + grace + slack)) || fail "$plan: ran $ran s"
            grep -q "$says" "$ORVO_FUZZ_BUILD/logs/$target.summary" || fail "$plan: the summary does not say the start was stopped"
            (($(reproducers overran) == finds)) || fail "$plan: $(reproducers overran) overruns kept instead of $finds"
            awk '$1 < 1 { exit 1 }' "$FAKE_WORK/totals" || fail "$plan: a start was given no time: $(cat "$FAKE_WORK/totals")"
        }
        rows=()
        while read -r plan seconds grace finds says; do
            endsOnTime "$plan" "$seconds" "$grace" "$finds" "$says" &
            rows+=($!)
        done <<'CASES'
hang 20 2 1 ran past its
stuck 20 2 0 still running its start corpus
crawl 20 6 0 the machine is too loaded for the time given
spin 20 120 1 more than 2 s, and was stopped
CASES
        allPassed "${rows[@]}" || exit 1
        ;;

    TimesTheSuspectAloneInProcessorTime)
        report timeout.txt "qv::fuzz::hostStateReader(unsigned char const*, unsigned long) /fuzz/HostStateReaderTarget.cpp:41:5" \
            "LLVMFuzzerTestOneInput /fuzz/main/FuzzEntry.cpp:150:9"
        sed -i 's/AddressSanitizer: heap-buffer-overflow.*/libFuzzer: timeout after 1 seconds/' "$work/timeout.txt"
        printf 'timeout %s\n' "$work/timeout.txt" > "$work/plan"
        # How the second look ends: whether it is a find.
        while read -r rerun isFind; do
            rm -rf "$work/totals" "$ORVO_FUZZ_BUILD"/{found,slow,logs,work,corpus,assertions,tmp}
            FAKE_RERUN=$rerun runFor 300
            (($(reproducers timeout) == isFind)) || fail "second look $rerun: $(reproducers timeout) finds kept, expected $isFind"
            if ((isFind == 0)); then
                grep -q "ran alone to its end in $(cut -d: -f2 <<< "$rerun") ms of CPU" "$ORVO_FUZZ_BUILD/logs/$target.summary" ||
                    fail "second look $rerun: the summary does not name the input with its processor time"
            fi
        done <<'CASES'
cpu:40:5000 0
cpu:1000:400 1
past 1
CASES
        ;;

    KeepsDistinctCrashesApart)
        # Two helpers of one anonymous namespace, then the first at another
        # line, then the first again at other addresses (a known find).
        local_a="qv::propertiesfile::(anonymous namespace)::readValue(juce::XmlElement const&) /src/state/PropertiesFileCheck.cpp:212:9"
        local_b="qv::propertiesfile::(anonymous namespace)::readDeviceSetup(juce::XmlElement const&) /src/state/PropertiesFileCheck.cpp:260:13"
        local_a2="qv::propertiesfile::(anonymous namespace)::readValue(juce::XmlElement const&) /src/state/PropertiesFileCheck.cpp:218:9"
        caller="qv::propertiesfile::(anonymous namespace)::readValues(juce::XmlElement const&) /src/state/PropertiesFileCheck.cpp:250:13"
        report a.txt "$local_a" "$caller"
        report b.txt "$local_b" "$caller"
        report c.txt "$local_a2" "$caller"
        printf 'crash %s\n' "$work/a.txt" "$work/b.txt" "$work/c.txt" "$work/a.txt" > "$work/plan"
        runFor 300
        (($(wc -l < "$work/totals") == 5)) || fail "$(wc -l < "$work/totals") starts instead of 5"
        (($(reproducers crash) == 3)) || fail "$(reproducers crash) reproducers kept instead of 3"
        grep -q '(anonymous namespace)::readDeviceSetup at PropertiesFileCheck.cpp:260 < ' "$ORVO_FUZZ_BUILD/logs/$target.summary" ||
            fail "the summary does not name the second helper whole, with its line"
        grep -q ', 2 time(s): AddressSanitizer: heap-buffer-overflow in qv::propertiesfile::(anonymous namespace)::readValue at PropertiesFileCheck.cpp:212' \
            "$ORVO_FUZZ_BUILD/logs/$target.summary" || fail "the first find, met twice, is not counted twice" ;;

    JudgesASecondLookStoppedByTheWallClockByItsProcessorTime)
        # The second look outlives the wall clock's limit (four times the
        # limit and the grace). Still setting up, it met a machine too
        # loaded to run it: a note. Having spent no processor time, it waits
        # for ever: a find; past the limit, it is one too, though the target
        # did not end it.
        rows=()
        while read -r rerun grace isFind says; do
            lookCase "$rerun" 0 "$grace" "$isFind" "$says" &
            rows+=($!)
        done <<'CASES'
setup 1 0 its second look was stopped by the wall clock after 5 s before its set-up was done
waits 16 1 it waits without working
spins 56 1 its second look ran past 1 s of CPU
CASES
        allPassed "${rows[@]}" || exit 1 ;;

    TellsAHangThatWorksSlowlyFromALoadedMachine)
        # A look the wall clock stopped having spent a little of the limit:
        # a hang that works now and then (5 ms every 65 ms) stands idle of
        # its own accord, on a quiet machine and on a busy one alike, and is
        # a find; an input held back by the busy machine ran whenever it was
        # let and is a note. A busy machine is one core the run shares with
        # processes that spin. And libFuzzer's leak check runs an input
        # twice: each run under the limit, the two are no find together,
        # whether the look ends or the machine stalls the second run until
        # the wall clock stops it.
        rows=()
        while read -r rerun spinners grace isFind says; do
            ((spinners == 0)) || looksOnCores=$((looksOnCores + 1))
            lookCase "$rerun" "$spinners" "$grace" "$isFind" "$says" &
            rows+=($!)
        done <<'CASES'
slow 0 1 1 it works slowly without end
slow 4 1 1 it works slowly without end
finite:900 6 1 0 timed out after
twice:550 0 6 0 timed out after
stalled:550 0 6 0 timed out after
CASES
        allPassed "${rows[@]}" || exit 1 ;;

    KeysAHangByItsFirstFrameInOurCode)
        # One hang met three times, the alarm landing in the framework's and
        # the standard library's string code and on two lines of the looping
        # function; then another function's hang.
        loop="qv::presets::(anonymous namespace)::trimName(juce::String const&) /work/wt/x/build/fuzz/../../src/presets/Names.cpp"
        caller="qv::presets::readName(juce::XmlElement const&) /work/wt/x/build/fuzz/../../src/presets/Names.cpp:80:12"
        entry="LLVMFuzzerTestOneInput /work/wt/x/fuzz/main/FuzzEntry.cpp:150:9"
        hang a.txt "juce::CharPointer_UTF8::getAndAdvance() /usr/share/juce/modules/juce_core/text/juce_CharPointer_UTF8.h:80:3" \
            "juce::String::indexOf(juce::StringRef) const /usr/share/juce/modules/juce_core/text/juce_String.cpp:900:5" \
            "$loop:41:12" "$caller" "$entry"
        hang b.txt "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char>>::_M_append(char const*, unsigned long) /usr/bin/../lib/gcc/x86_64-linux-gnu/12/../../../../include/c++/12/bits/basic_string.tcc:420:5" \
            "juce::String::toStdString() const /usr/share/juce/modules/juce_core/text/juce_String.cpp:2000:3" \
            "$loop:44:20" "$caller" "$entry"
        hang c.txt "juce::String::trim() const /usr/share/juce/modules/juce_core/text/juce_String.cpp:1700:3" \
            "$loop:41:12" "$caller" "$entry"
        hang d.txt "juce::String::trim() const /usr/share/juce/modules/juce_core/text/juce_String.cpp:1700:3" \
            "qv::presets::readCategory(juce::XmlElement const&) /work/wt/x/build/fuzz/../../src/presets/Names.cpp:120:7" "$entry"
        printf 'timeout %s\n' "$work/a.txt" "$work/b.txt" "$work/c.txt" "$work/d.txt" > "$work/plan"
        FAKE_RERUN=past runFor 300
        (($(reproducers timeout) == 2)) || fail "$(reproducers timeout) hangs kept instead of 2"
        grep -qF ', 3 time(s): libFuzzer: timeout in qv::presets::(anonymous namespace)::trimName at Names.cpp' \
            "$ORVO_FUZZ_BUILD/logs/$target.summary" || fail "the hang met three times is not kept once by its own function"
        grep -qF ', 1 time(s): libFuzzer: timeout in qv::presets::readCategory at Names.cpp' \
            "$ORVO_FUZZ_BUILD/logs/$target.summary" || fail "the other function's hang is not kept apart" ;;

    KeysALeakAndAHangByWhereOurCodeIs)
        # A hang whose alarm lands in the C library (its source named by a
        # relative path) is the hang met in our own function again; a leak
        # is kept once for where our code made the block, whichever of its
        # callers reached it, and apart from a block made elsewhere.
        names="/work/wt/x/build/fuzz/../../src/presets/Names.cpp"
        entry="LLVMFuzzerTestOneInput /work/wt/x/fuzz/main/FuzzEntry.cpp:150:9"
        hang a.txt "__memset_avx512_unaligned_erms ./string/../sysdeps/x86_64/multiarch/memset-vec-unaligned-erms.S:328" \
            "qv::presets::trimName(juce::String const&) $names:41:12" "$entry"
        hang b.txt "qv::presets::trimName(juce::String const&) $names:44:20" "$entry"
        for caller in "readPreset(juce::File const&) $names:120:7" "readState(juce::ValueTree const&) $names:160:9" \
            "readMappings(juce::File const&) $names:200:3"; do
            leak "leak-${caller%%(*}.txt" "qv::presets::readName(juce::XmlElement const&) $names:80:12" "qv::presets::$caller" "$entry"
        done
        leak leak-other.txt "qv::presets::readCategory(juce::XmlElement const&) $names:95:12" "qv::presets::readPreset(juce::File const&) $names:120:7" "$entry"
        {
            printf 'timeout %s\n' "$work/a.txt" "$work/b.txt"
            printf 'leak %s\n' "$work"/leak-read{Preset,State,Mappings}.txt "$work/leak-other.txt"
        } > "$work/plan"
        FAKE_RERUN=past runFor 60
        (($(reproducers timeout) == 1)) || fail "$(reproducers timeout) hangs kept instead of 1"
        (($(reproducers leak) == 2)) || fail "$(reproducers leak) leaks kept instead of 2"
        grep -qF ', 2 time(s): libFuzzer: timeout in qv::presets::trimName at Names.cpp' \
            "$ORVO_FUZZ_BUILD/logs/$target.summary" || fail "the hang is not kept once by our own function"
        grep -qF ', 3 time(s): LeakSanitizer: detected in qv::presets::readName at Names.cpp:80' \
            "$ORVO_FUZZ_BUILD/logs/$target.summary" || fail "the leak is not kept once by where our code made the block" ;;

    *) echo "no case $case"; exit 2 ;;
esac
echo "passed: $case"
