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
set -u
cd "$(dirname "$0")/.."
target=$1 seconds=$2 timeout=$3 rss=$4
format=${target%_reader}
build=build/fuzz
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

# The committed corpus and the seeds, less the inputs that stopped a start.
fillStartCorpus() {
    rm -rf "$work/start" && mkdir -p "$work/start"
    local f sum
    for f in fuzz/corpus/"$format"/* "$build/seeds/$format"/*; do
        [ -f "$f" ] || continue
        sum=$(sha1sum < "$f" | cut -c1-40)
        grep -qx "$sum" "$work/quarantine" || cp "$f" "$work/start/$sum"
    done
}

# What a report says, without addresses, sizes or process ids: its kind, and
# the top three frames of its stack below the sanitizers', the fuzzer's and
# the C library's own (function names without their parameters), or its place.
signatureOf() {
    awk '
        !kind && /ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer):/ {
            sub(/.*ERROR: /, ""); split($0, w, " "); kind = w[1] " " w[2]; next }
        !kind && / runtime error: / {
            place = $1; sub(/:[0-9]+:$/, "", place); sub(/.* runtime error: /, "");
            sub(/[-0-9].*/, ""); kind = "runtime error: " $0 " at " place; next }
        kind && n < 3 && /^ *#[0-9]+ 0x[0-9a-f]+ in / {
            f = $0; sub(/^ *#[0-9]+ 0x[0-9a-f]+ in /, "", f); sub(/\(.*/, "", f); sub(/ .*/, "", f)
            if (f !~ /^(__sanitizer|__asan|__interceptor|__lsan|__ubsan|fuzzer::|__pthread_kill|raise$|abort$|std::terminate|__cxa|__gnu_cxx|malloc$|calloc$|realloc$|free$|operator)/)
                frames = frames (n++ ? " < " : "") f }
        END { gsub(/0x[0-9a-f]+|[0-9]+ (bytes?|seconds?)/, "", kind); print kind (frames ? " in " frames : "") }
    '
}

# A timeout is a find only when its input runs past the limit again on its
# own. When the machine stalls (builds beside the run, memory running short),
# every target running at that moment times out at once, on inputs that take
# a fraction of the limit. An input that runs to its end within the limit is
# set aside in $slow and named in the summary with its time, but is no find.
# libFuzzer's own limit may not fire on a single input (its alarm can reach
# one of the framework's threads, which it ignores), so the time is read from
# its log and an outer limit stops a real hang. Prints the time.
ranAlone() {
    local artifact=$1 ms
    rm -rf "$work/rerun" && mkdir -p "$work/rerun/found" "$work/rerun/assertions"
    TMPDIR=$PWD/$build/tmp ORVO_FUZZ_FOUND=$work/rerun/found ORVO_FUZZ_ASSERTIONS=$work/rerun/assertions \
        LSAN_OPTIONS=suppressions=$PWD/tests/support/leak-suppressions.txt \
        timeout -k 5 $((timeout * 3 + 30)) \
        "$build/fuzz_$target" -timeout="$timeout" -rss_limit_mb="$rss" "$artifact" > "$work/rerun/log" 2>&1 ||
        return 1
    ms=$(grep -a -o 'Executed .* in [0-9]* ms' "$work/rerun/log" | grep -o '[0-9]* ms$' | grep -o '[0-9]*')
    [ -n "$ms" ] && ((ms < timeout * 1000)) || return 1
    echo "$ms ms"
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
    local took
    if [ "$kind" = timeout ] && took=$(ranAlone "$artifact"); then
        mkdir -p "$slow"
        mv "$artifact" "$slow/$name"
        printf '%s\t%s\t%s\n' "$(date +%s)" "$took" "$slow/$name" >> "$slow/list"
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
        } > "$found/$key.txt"
    fi
    printf '%s\t1\n' "$key" >> "$found/tally-run"
}

# A start costs a few seconds before the first input, so even an input
# found at every start could not make this spin; and each find leaves the
# corpora it was met in.
while (( SECONDS < end - 10 )); do
    starts=$((starts + 1))
    fillStartCorpus
    from=$(stat -c %s "$log")
    echo "=== start $starts, $((end - SECONDS)) s left" >> "$log"
    TMPDIR=$PWD/$build/tmp ORVO_FUZZ_FOUND=$PWD/$found ORVO_FUZZ_ASSERTIONS=$PWD/$asserts \
        ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        LSAN_OPTIONS=suppressions=$PWD/tests/support/leak-suppressions.txt \
        "$build/fuzz_$target" -max_total_time=$((end - SECONDS)) -timeout="$timeout" -rss_limit_mb="$rss" \
        -max_len=$maxlen "${dict[@]}" -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
        "$scratch" "$work/start" >> "$log" 2>&1
    status=$?
    tail -c +$((from + 1)) "$log" > "$work/report"
    kept=0
    for artifact in "$work"/artifacts/*; do
        [ -e "$artifact" ] && takeArtifact "$artifact" "$work/report" && kept=1
    done
    # Stopped with no input to blame (before the first input, say): a start
    # again would only stop the same way.
    if (( status != 0 && kept == 0 && SECONDS < end - 10 )); then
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
    echo "$target: $runs inputs in $seconds s (last start ${rate:-?}/s), $cov, scratch corpus $corpus, $starts start(s), $leaks, $finds distinct find(s)"
    tally "$found" | while IFS=$'\t' read -r key count; do
        IFS=$'\t' read -r when what < "$found/$key.txt"
        echo "  found after $((when - began)) s, $count time(s): $what"
        echo "    reproducer: $found/$key"
    done
    [ -f "$slow/list" ] && while IFS=$'\t' read -r when took input; do
        echo "  timed out after $((when - began)) s, but ran alone to its end in $took (the machine stalled; no find): $input"
    done < "$slow/list"
    tally "$asserts" | while IFS=$'\t' read -r key count; do
        echo "  framework assertion $key: $count time(s), first input $asserts/$key"
    done
} > "$build/logs/$target.summary"
