#!/usr/bin/env bash
# Runs one fuzz target for a set time (make fuzz runs every target with it,
# side by side): fuzz/run.sh <target> <seconds> <timeout s> <memory MB>.
# libFuzzer stops at the first crash, leak, hang or memory blow-up, keeping
# its input in build/fuzz/found/<target>; the target is then started again
# on the inputs gathered so far, until the time is up. New inputs go to the
# scratch corpus build/fuzz/corpus/<target>; the committed corpus
# (fuzz/corpus/<target>) and the tables' seeds (build/fuzz/seeds/<target>)
# are only read. The log is build/fuzz/logs/<target>.log.
set -u
cd "$(dirname "$0")/.."
target=$1 seconds=$2 timeout=$3 rss=$4
build=build/fuzz
mkdir -p "$build/corpus/$target" "$build/found/$target" "$build/seeds/$target" "$build/logs" "$build/tmp"
log=$build/logs/$target.log
: > "$log"
end=$((SECONDS + seconds))
starts=0
# A start costs a few seconds before the first input, so even a reproducer
# found at every start (one the corpus holds) cannot make this spin.
while (( SECONDS < end - 10 )); do
    starts=$((starts + 1))
    echo "=== start $starts, $((end - SECONDS)) s left" >> "$log"
    TMPDIR=$PWD/$build/tmp ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        LSAN_OPTIONS=suppressions=$PWD/tests/support/leak-suppressions.txt \
        "$build/fuzz_$target" -max_total_time=$((end - SECONDS)) -timeout="$timeout" -rss_limit_mb="$rss" \
        -print_final_stats=1 -artifact_prefix="$build/found/$target/" \
        "$build/corpus/$target" "fuzz/corpus/$target" "$build/seeds/$target" >> "$log" 2>&1
done
# One line: inputs run in all, the last coverage, what was found.
runs=$(grep -a -o '^stat::number_of_executed_units: *[0-9]*' "$log" | awk '{ n += $2 } END { print n + 0 }')
rate=$(grep -a -o '^stat::average_exec_per_sec: *[0-9]*' "$log" | awk '{ print $2 }' | tail -1)
cov=$(grep -a -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1)
corpus=$(ls "$build/corpus/$target" | wc -l)
found=$(ls "$build/found/$target" | wc -l)
echo "$target: $runs inputs in $seconds s (last start ${rate:-?}/s), $cov, scratch corpus $corpus, $starts start(s), found $found"
