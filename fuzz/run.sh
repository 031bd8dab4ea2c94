#!/usr/bin/env bash
# Runs one fuzz target for a set time (make fuzz runs every target with it,
# side by side): fuzz/run.sh <target> <seconds> <timeout s> <memory MB>.
#
# A target named <format>_reader runs that format's reader alone; it shares
# the format's committed corpus (fuzz/corpus/<format>), the seeds made from
# the tables and the instrument (build/fuzz/seeds/<format>) and the
# dictionary (fuzz/dict/<format>.dict, with the names and name="value" pairs
# of the instrument's own documents that the seed writer adds) with the
# target that plays the same files end to end (audio_setup_reader has none:
# its input is the audio setup held in the standalone's settings file).
#
# A broken promise does not stop the target: the target keeps one
# reproducer per promise in build/fuzz/found/<target> and goes on. A crash,
# leak, hang or memory blow-up stops libFuzzer: the run keeps one reproducer
# per distinct find (its kind and the top frames of its stack), takes the
# input out of every corpus it starts from, and starts the target again, so
# a known find neither ends the run nor is met again at every start. New
# inputs go to the scratch corpus build/fuzz/corpus/<target>; the committed
# corpus and the seeds are only read. The framework's assertions that the
# inputs raise are counted by place, with the first input that raised each
# (build/fuzz/assertions/<target>). The log is build/fuzz/logs/<target>.log;
# build/fuzz/logs/<target>.summary says what the run did and found.
#
# The run ends within its seconds and a grace: no start begins with less than
# minStart seconds left, and each start, and each second look at an input,
# is stopped from outside past its own time and grace, whatever the target
# does (make fuzz bounds each run from outside again).
set -u
cd "$(dirname "$0")/.."
target=$1 seconds=$2 timeout=$3 rss=$4
format=${target%_reader}
# Another build folder (the suite's test of this script gives one of fakes).
build=${ORVO_FUZZ_BUILD:-build/fuzz}
abs=$(realpath -m "$build")
# What a start gets past its time to end the input it is on (libFuzzer looks
# at the clock between inputs, and its timeout then ends a long one), print
# its statistics and look for leaks at its exit.
grace=${ORVO_FUZZ_GRACE:-30}
# A start spends a few seconds setting up before its first input.
minStart=5
found=$build/found/$target
slow=$build/slow/$target
asserts=$build/assertions/$target
work=$build/work/$target
scratch=$build/corpus/$target
log=$build/logs/$target.log
# Longer inputs slow every mutation and prove nothing the tables' own tests
# do not (fuzz/Seeds.h keeps its seeds to the same bound).
maxlen=$((64 * 1024))
# The audio setup goes into its file escaped, each quote and bracket a
# reference, and the framework's parser copies a value's text again at every
# reference: a setup of 30 KB, most of it markup, takes seconds under the
# address sanitizer. The framework writes setups of a few hundred bytes;
# the settings check's own tests hold the large ones.
[ "$format" = audio_setup ] && maxlen=$((16 * 1024))

rm -rf "$work"
mkdir -p "$scratch" "$found" "$asserts" "$work/start" "$work/artifacts" "$build/seeds/$format" "$build/logs" "$build/tmp"
: > "$log"
: > "$work/quarantine"
cat fuzz/dict/"$format".dict "$build/seeds/$format.dict" > "$work/dict" 2> /dev/null
dict=()
[ -s "$work/dict" ] && dict=(-dict="$work/dict")

began=$(date +%s)
end=$((SECONDS + seconds))
starts=0

# The committed corpus and the seeds, less the inputs that stopped a start
# (named by their SHA-1, as libFuzzer names an artifact). A handful of
# processes whatever their number: with every target starting at once on a
# loaded machine, a process a file took a minute.
fillStartCorpus() {
    rm -rf "$work/start" && mkdir -p "$work/start/corpus" "$work/start/seeds"
    cp -t "$work/start/corpus" fuzz/corpus/"$format"/* 2> /dev/null
    cp -t "$work/start/seeds" "$build/seeds/$format"/* 2> /dev/null
    [ -s "$work/quarantine" ] || return 0
    sha1sum "$work"/start/*/* 2> /dev/null |
        awk 'NR == FNR { out[$1]; next } ($1 in out) { print substr($0, 43) }' "$work/quarantine" - |
        xargs -r -d '\n' rm -f
}

# What a report says, without addresses, sizes or process ids (its kind and
# the top frames of its stack, whole names and lines), one line.
signatureOf() {
    awk -f fuzz/signature.awk
}

# A timeout is a find only when its input runs past the limit again on its
# own, in processor time. When the machine stalls (builds beside the run,
# memory running short), every target running at that moment times out at
# once, on inputs that take a fraction of the limit, and a second run under
# the same load would take as long on the wall clock. The second look runs
# the input in a process of its own, after the target's one-time set-up (the
# entry runs an empty input before any other), and the entry measures the
# processor time of each input and ends one past the limit
# (fuzz/main/InputClock.h). An input that ends within the limit is set aside
# in $slow and named in the summary with its time, but is no find.
#
# libFuzzer runs a single input twice when it ends holding more memory than
# before (its leak check), and searches the heap after that: each run is
# judged on its own time, from the entry's line for the run before it (its
# set-up's, or the first run's) on, never the two added together.
#
# The wall clock stops the second look too, far past what a stall makes of
# the limit: a look still on an input by then was either held back by a
# machine too loaded to give it the time (a note, never a find: the entry
# would have ended it past the limit) or waits on its own without end, a
# hang. A hang may wait for good (a deadlock, spending nothing) or work a
# little now and then (a poll that never sees what it waits for), and a
# machine loaded past its cores gives a look held back by it just as little:
# what tells them apart is how the look's threads spent the time the
# machine did not hold them back (/proc/<pid>/task/<tid>/schedstat: the
# time each ran, and waited in a run queue for a processor; and waiting on
# the disk or stopped). A look held back by the machine ran whenever it was let; a hang
# stands idle of its own accord, keeping a small share of a core busy on a
# quiet machine and on a busy one alike. So this script reads the look's
# processor time and its threads' time twice a second: under a hundredth of
# the wall clock's time spent, and not held back, the input waits; keeping under half a core
# busy when let, it works slowly without end; past the limit (an entry that
# did not end it) it ran past; otherwise the machine held it back.
# Prints "find" or "note", a tab, and what the look said.
ticks=$(getconf CLK_TCK)
lookFields=()
readStat() {
    local stat
    { read -r stat < "/proc/$1/stat"; } 2> /dev/null || return 1
    lookFields=(${stat##*) })
}
# The processor time, in ms, a running process and its children have spent
# (their own and their ended children's; the sanitizers' symbolizer is a
# child of the target while it writes a report).
# Sets treeMs; forks nothing, as it runs twice a second on a loaded machine.
treeCpuMs() {
    treeMs=0
    addTreeCpu "$1"
}
addTreeCpu() {
    local file child children
    readStat "$1" || return 0
    treeMs=$((treeMs + (lookFields[11] + lookFields[12] + lookFields[13] + lookFields[14]) * 1000 / ticks))
    for file in /proc/"$1"/task/*/children; do
        { read -r -a children < "$file"; } 2> /dev/null || continue
        for child in "${children[@]}"; do
            addTreeCpu "$child"
        done
    done
}
# What the threads of a process and its children did since the last
# reading, from each thread's schedstat: ran (ranUs), or were held back by
# the machine (heldUs): ready to run and waiting in a run queue for a
# processor, or seen waiting on the disk or stopped from outside (the time
# since the last reading).
# The rest of the time a thread stood idle of its own accord. Each reading
# adds to the threads' sums (a thread that ends keeps what it had);
# forgetWork starts them again; workKnown is empty when the system keeps no
# schedstat.
declare -A lastRunNs=() lastQueuedNs=() ranUs=() heldUs=()
workKnown=1 lastReadUs=
forgetWork() {
    ranUs=() heldUs=()
}
readWork() {
    local nowUs=${EPOCHREALTIME/./}
    readTreeWork "$1" $((lastReadUs ? nowUs - lastReadUs : 0))
    lastReadUs=$nowUs
}
readTreeWork() {
    local task run queued state children child
    for task in /proc/"$1"/task/*; do
        { read -r run queued _ < "$task/schedstat"; } 2> /dev/null || { [ ! -e "$task" ] || workKnown=; continue; }
        ranUs[$task]=$((${ranUs[$task]:-0} + (run - ${lastRunNs[$task]:-0}) / 1000))
        heldUs[$task]=$((${heldUs[$task]:-0} + (queued - ${lastQueuedNs[$task]:-0}) / 1000))
        lastRunNs[$task]=$run lastQueuedNs[$task]=$queued
        { read -r state < "$task/stat"; } 2> /dev/null && state=${state##*) } &&
            [[ ${state%% *} == [DTt] ]] && heldUs[$task]=$((${heldUs[$task]} + $2))
        { read -r -a children < "$task/children"; } 2> /dev/null || continue
        for child in "${children[@]}"; do
            readTreeWork "$child" "$2"
        done
    done
}
# How much of a core, in hundredths, the threads would have kept busy in
# the last windowUs had the machine never held them back: each thread's
# running time over the time it was not held back, added up. A look held
# back by a loaded machine ran whenever it was let: a hundred or more; a
# hang that works now and then, its own small share, on a quiet machine
# and a busy one alike.
workShare() {
    local task free share=0
    for task in "${!ranUs[@]}"; do
        free=$(($1 - heldUs[$task]))
        # Held back the whole window (a stop is counted for the whole time
        # since the reading before it), it would have run whenever let.
        ((free > 0)) || { share=$((share + 100)); continue; }
        share=$((share + (ranUs[$task] >= free ? 100 : ranUs[$task] * 100 / free)))
    done
    echo "$share"
}
# The process a timeout runs.
timedProcess() {
    local pid
    read -r pid _ < "/proc/$1/task/$1/children" 2> /dev/null || pid=$(pgrep -P "$1" | head -1)
    echo "$pid"
}
secondLook() {
    local artifact=$1 wall=$((timeout * 4 + grace)) watcher look= cpu= at= status ms spent window share
    # The run the look is on began when the entry's line for the one before
    # it came: base and from are the processor time and the clock (in
    # microseconds) then; runs counts the lines so far.
    local runs=0 lines base= from= seen=0
    rm -rf "$work/rerun" && mkdir -p "$work/rerun/found" "$work/rerun/assertions"
    lastRunNs=() lastQueuedNs=() workKnown=1 lastReadUs=
    forgetWork
    TMPDIR=$abs/tmp ORVO_FUZZ_FOUND=$work/rerun/found ORVO_FUZZ_ASSERTIONS=$work/rerun/assertions \
        ORVO_FUZZ_CPU_LIMIT=$timeout LSAN_OPTIONS=suppressions=$PWD/tests/support/leak-suppressions.txt \
        timeout -k 5 "$wall" \
        "$build/fuzz_$target" -timeout=0 -rss_limit_mb="$rss" "$artifact" > "$work/rerun/log" 2>&1 &
    watcher=$!
    while readStat "$watcher" && [ "${lookFields[0]}" != Z ]; do
        [ -n "$look" ] || look=$(timedProcess "$watcher")
        if [ -n "$look" ] && readStat "$look" && [ "${lookFields[0]}" != Z ]; then
            treeCpuMs "$look"
            readWork "$look"
            cpu=$treeMs at=$lastReadUs
            lines=$(grep -a -c 'orvo fuzz: the input ran in' "$work/rerun/log")
            seen=$((seen + 1))
            if ((lines > runs)); then
                runs=$lines base=$cpu from=$at seen=0
                forgetWork
            fi
        fi
        sleep 0.5
    done
    wait "$watcher"
    status=$?
    if ((status == 124 || status == 137)); then
        local loaded="(the machine is too loaded for the limit; no find)"
        if [ -z "$base" ]; then
            printf 'note\tits second look was stopped by the wall clock after %s s before its set-up was done %s\n' "$wall" "$loaded"
            return
        fi
        spent=$((cpu - base)) window=$((at - from))
        share=$(workShare "$window")
        if ((spent >= timeout * 1000)); then
            printf 'find\tits second look ran past %s s of CPU (%s ms) and was stopped by the wall clock\n' "$timeout" "$spent"
        elif ((seen < 3)); then
            # This script is held back too: read so seldom, the run it was on says nothing.
            printf 'note\tits second look was stopped by the wall clock after %s s, its run seen %s time(s), too seldom to judge %s\n' "$wall" "$seen" "$loaded"
        elif ((spent <= 0 || spent * 100000 < window)) && ! { [ -n "$workKnown" ] && ((share >= 50)); }; then
            # Held back by the machine (stopped, say), a look spends nothing without waiting of its own accord.
            printf 'find\tits second look spent %s ms of CPU in %s s and was stopped by the wall clock: it waits without working\n' "$spent" "$((window / 1000000))"
        elif [ -n "$workKnown" ] && ((share < 50)); then
            printf 'find\tits second look spent %s ms of CPU in %s s and was stopped by the wall clock, keeping %s%% of a core busy when the machine let it: it works slowly without end\n' \
                "$spent" "$((window / 1000000))" "$share"
        else
            [ -n "$workKnown" ] && share="$share%" || share="an unknown share"
            printf 'note\tits second look was stopped by the wall clock after %s s, having spent %s ms of CPU on the run it was on, under the limit of %s s, keeping %s of a core busy when the machine let it %s\n' \
                "$wall" "$spent" "$timeout" "$share" "$loaded"
        fi
        return
    fi
    # Each run's own time, the set-up's empty input left out.
    ms=$(grep -a -o 'orvo fuzz: the input ran in [0-9]* ms of CPU' "$work/rerun/log" | tail -n +2 | grep -o '[0-9][0-9]*' | sort -n | tail -1)
    if ((status == 0)) && [ -n "$ms" ] && ((ms < timeout * 1000)); then
        printf 'note\tran alone to its end in %s ms of CPU (the machine stalled; no find)\n' "$ms"
    else
        printf 'find\t\n'
    fi
}

# One start ended with an input in the artifacts folder: keep it if its
# find is new, and keep it out of the corpora from now on either way.
takeArtifact() {
    local artifact=$1 report=$2
    local name=${artifact##*/}
    local kind=${name%%-*} sum=${name##*-}
    case $kind in
        crash|leak|timeout|oom) ;;
        *) rm -f "$artifact"; return 1 ;; # a slow input is no find; a hang is one past the timeout
    esac
    echo "$sum" >> "$work/quarantine"
    find "$scratch" -maxdepth 1 -type f -name "$sum" -delete
    local verdict= said=
    [ "$kind" = timeout ] && IFS=$'\t' read -r verdict said < <(secondLook "$artifact")
    if [ "$verdict" = note ]; then
        mkdir -p "$slow"
        mv "$artifact" "$slow/$name"
        printf '%s\t%s\t%s\n' "$(date +%s)" "$said" "$slow/$name" >> "$slow/list"
        return 0
    fi
    local signature key
    signature=$(signatureOf < "$report")
    key=$kind-$(printf '%s' "$signature" | sha1sum | cut -c1-8)
    if [ -e "$found/$key" ]; then
        rm -f "$artifact"
    else
        mv "$artifact" "$found/$key"
        {
            printf '%s\t%s\n' "$(date +%s)" "$signature"
            grep -a -m 40 -A 40 -E 'ERROR: |runtime error: ' "$report" | head -40
            # What the second look said of a timeout's input alone.
            [ -z "$said" ] || echo "$said"
            [ "$kind" != timeout ] || tail -3 "$work/rerun/log"
        } > "$found/$key.txt"
    fi
    printf '%s\t1\n' "$key" >> "$found/tally-run"
}

# A start costs a few seconds before the first input, so even an input
# found at every start could not make this spin; and each find leaves the
# corpora it was met in. The time left is taken once the start corpus is
# filled, which takes a while on a loaded machine: libFuzzer reads a
# -max_total_time of 0 as no limit at all.
while ((end - SECONDS >= minStart)); do
    fillStartCorpus
    left=$((end - SECONDS))
    ((left >= minStart)) || break
    starts=$((starts + 1))
    from=$(stat -c %s "$log")
    echo "=== start $starts, $left s left" >> "$log"
    TMPDIR=$abs/tmp ORVO_FUZZ_FOUND=$abs/found/$target ORVO_FUZZ_ASSERTIONS=$abs/assertions/$target \
        ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        LSAN_OPTIONS=suppressions=$PWD/tests/support/leak-suppressions.txt \
        timeout -k 10 $((left + timeout + grace)) \
        "$build/fuzz_$target" -max_total_time=$left -timeout="$timeout" -rss_limit_mb="$rss" \
        -max_len=$maxlen "${dict[@]}" -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
        "$scratch" "$work/start/corpus" "$work/start/seeds" >> "$log" 2>&1 &
    # Past its time, libFuzzer ends the input it is on (its own timeout),
    # looks for leaks, prints its statistics and ends: a few seconds of
    # processor time, however long a loaded machine makes them on the wall
    # clock. So a start is watched from its time on: past twice the timeout
    # in processor time (its and its children's), it ignores its limits and
    # is stopped (a find); stopped by the wall clock past its time and
    # grace, it waits for ever when it spent next to nothing (a find), and
    # met a machine too loaded to give it the time otherwise (a note).
    watcher=$! pid= fuzzing= dueCpu= dueAt= cpu= at= overspent=0 startedAt=$SECONDS
    while readStat "$watcher" && [ "${lookFields[0]}" != Z ]; do
        sleep 0.5
        ((SECONDS - startedAt >= left)) || continue
        [ -n "$pid" ] || pid=$(timedProcess "$watcher")
        [ -n "$pid" ] && readStat "$pid" && [ "${lookFields[0]}" != Z ] || continue
        treeCpuMs "$pid"
        # A tree's reading can dip where a child has ended and its parent not
        # yet taken its time; processor time spent never goes back.
        cpu=$((treeMs > ${cpu:-0} ? treeMs : ${cpu:-0})) at=$SECONDS
        [ -n "$dueCpu" ] || dueCpu=$cpu dueAt=$at
        ((cpu - dueCpu >= 2 * timeout * 1000)) || continue
        [ -n "$fuzzing" ] || { tail -c +$((from + 1)) "$log" | grep -a -q 'INITED'; } && fuzzing=1
        if [ -n "$fuzzing" ]; then
            overspent=1
            kill -TERM "$watcher" 2> /dev/null
            break
        fi
    done
    wait "$watcher"
    status=$?
    tail -c +$((from + 1)) "$log" > "$work/report"
    # libFuzzer looks at its time only once it has run its start corpus: on
    # a machine loaded past its cores a slow target can spend the whole time
    # there, which is no find, only a note in the summary. Whatever input a
    # start stopped from outside was on is lost with it; the run is over.
    if ((status == 124 || status == 137)) && ! grep -a -q 'INITED' "$work/report"; then
        printf '%s\t%s\n' "$(date +%s)" "start $starts was still running its start corpus when it was stopped past its $left s and a grace of $((timeout + grace)) s: the machine is too loaded for the time given (no find)" >> "$work/notes"
        break
    fi
    if ((status == 124 || status == 137)) && [ -n "$dueCpu" ] && ((cpu > dueCpu && (cpu - dueCpu) * 100 >= (at - dueAt) * 1000)); then
        printf '%s\t%s\n' "$(date +%s)" "start $starts ran past its $left s and a grace of $((timeout + grace)) s and was stopped, having spent $((cpu - dueCpu)) ms of CPU past its time, under $((2 * timeout)) s: the machine is too loaded for the time given (no find)" >> "$work/notes"
        break
    fi
    if ((status == 124 || status == 137 || overspent)); then
        key=overran-$(signatureOf < "$work/report" | sha1sum | cut -c1-8)
        if ((overspent)); then
            why="spent $((cpu - dueCpu)) ms of CPU past its $left s, more than $((2 * timeout)) s, and was stopped"
        else
            why="ran past its $left s and a grace of $((timeout + grace)) s and was stopped, having spent ${dueCpu:+$((cpu - dueCpu)) ms of CPU past its time, }next to nothing: it waits without working"
        fi
        printf '%s\t%s\n' "$(date +%s)" "start $starts $why: $(signatureOf < "$work/report")" > "$found/$key.txt"
        cp "$work/report" "$found/$key"
        printf '%s\t1\n' "$key" >> "$found/tally-run"
        break
    fi
    kept=0
    for artifact in "$work"/artifacts/*; do
        [ -e "$artifact" ] && takeArtifact "$artifact" "$work/report" && kept=1
    done
    # Stopped with no input to blame (before the first input, say): a start
    # again would only stop the same way.
    if (( status != 0 && kept == 0 && SECONDS < end - minStart )); then
        key=stopped-$(signatureOf < "$work/report" | sha1sum | cut -c1-8)
        printf '%s\t%s\n' "$(date +%s)" "the target stopped with no input to blame: $(signatureOf < "$work/report")" > "$found/$key.txt"
        cp "$work/report" "$found/$key"
        printf '%s\t1\n' "$key" >> "$found/tally-run"
        break
    fi
done

# What the run did, then each distinct find and each place of an assertion.
runs=$(grep -a -o '^stat::number_of_executed_units: *[0-9]*' "$log" | awk '{ n += $2 } END { print n + 0 }')
rate=$(grep -a -o '^stat::average_exec_per_sec: *[0-9]*' "$log" | awk '{ print $2 }' | tail -1)
cov=$(grep -a -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1)
corpus=$(find "$scratch" -maxdepth 1 -type f | wc -l)
leaks=$(awk '/^#[0-9]+/ { n = substr($1, 2) } /disabled leak detection/ { print "leak detection OFF after about " n " inputs"; exit }' "$log")
leaks=${leaks:-leak detection on to the end}
tally() { cat "$1"/tally-* 2> /dev/null | awk -F '\t' '{ n[$1] += $2 } END { for (k in n) print k "\t" n[k] }' | sort; }
finds=$(tally "$found" | wc -l)
{
    echo "$target: $runs inputs in $seconds s (last start ${rate:-?}/s), $cov, scratch corpus $corpus, $starts start(s), $leaks, $finds distinct find(s), ended after $SECONDS s"
    tally "$found" | while IFS=$'\t' read -r key count; do
        IFS=$'\t' read -r when what < "$found/$key.txt"
        echo "  found after $((when - began)) s, $count time(s): $what"
        echo "    reproducer: $found/$key"
    done
    [ -f "$work/notes" ] && while IFS=$'\t' read -r when what; do
        echo "  after $((when - began)) s: $what"
    done < "$work/notes"
    [ -f "$slow/list" ] && while IFS=$'\t' read -r when said input; do
        echo "  timed out after $((when - began)) s, but $said: $input"
    done < "$slow/list"
    tally "$asserts" | while IFS=$'\t' read -r key count; do
        echo "  framework assertion $key: $count time(s), first input $asserts/$key"
    done
} > "$build/logs/$target.summary"
