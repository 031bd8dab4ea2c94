#!/usr/bin/env bash
# Weighs the open editor: the CPU time the standalone takes at rest on its
# default page (whole process and thread by thread), the same for the
# framework's floor (the standalone wrapper around an editor that draws one
# fill, tools/panelhost/floor), and what the panel host's message thread (the
# editor's painting and timers) takes at rest, on Perform with the scope, and
# while 23 notes play. Each figure is CPU time over wall time in a quiet
# stretch, as a share of one core, read from /proc; the X server's share is
# given beside it (it composes what the editor sends), and the load average
# with each window (figures from a busy machine are not comparable).
#
# Everything is weighed twice: on a virtual X screen as Xvfb makes it, which
# reports no refresh rate (the framework then paces each window's repaints at
# 100 Hz), and on the same screen given a 60 Hz mode (XvfbScreen.c), which
# is what a real display reports and so what a player's machine runs. The
# pointer is parked in the screen's corner, off the window: at rest nobody
# points at anything (a pointer resting on a shown tip keeps the framework's
# tooltip polls running, by design).
#
#   tools/panelhost/weigh-editor.sh [build-dir] [seconds] [windows] [floor-build-dir]
#
# The build directory (default build/release) must hold OrvoPL7_Standalone
# and orvo_panelhost, e.g.:
#   cmake -G Ninja -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DORVO_TESTS=OFF
#   cmake --build build/release --target OrvoPL7_Standalone orvo_panelhost
# The floor (default build/floor) is weighed when it is built:
#   cmake -G Ninja -S tools/panelhost/floor -B build/floor -DCMAKE_BUILD_TYPE=Release
#   cmake --build build/floor
# `windows` (default 3) standalone and floor windows are taken in turn.
# WEIGH_RATES="100 60" chooses the screens ("100" is Xvfb as it comes).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build/release}
seconds=${2:-20}
windows=${3:-3}
floorBuild=${4:-build/floor}
rates=${WEIGH_RATES:-100 60}
standalone="$build/OrvoPL7_artefacts/Release/Standalone/Orvo PL-7"
floor="$floorBuild/OrvoFloor_artefacts/Release/Standalone/Orvo Floor"
host="$build/orvo_panelhost"
[ -x "$standalone" ] && [ -x "$host" ] || { echo "build $standalone and $host first" >&2; exit 1; }
[ -x "$floor" ] || { echo "(no floor at $floor: the framework's floor is not weighed)"; floor=""; }

work=$(mktemp -d)
xvfb=""
refresher=""
stopScreen() {
    for pid in $refresher $xvfb; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    refresher=""; xvfb=""
}
trap 'stopScreen; rm -rf "$work"' EXIT
cc -O1 -o "$work/xvfb-screen" "$here/XvfbScreen.c" -lX11 -lXrandr

clk=$(getconf CLK_TCK)
# CPU seconds (user + system) of a process or one of its threads from /proc.
cpu() { awk -v t="$clk" '{ sub(/.*\) /, ""); print ($12 + $13) / t }' "$1/stat" 2>/dev/null || echo 0; }
# "<tid> <name> <cpu seconds>" for each thread of a process.
threads() {
    for task in /proc/"$1"/task/*; do
        printf '%s\t%s\t%s\n' "${task##*/}" "$(cat "$task/comm" 2>/dev/null)" "$(cpu "$task")"
    done
}
load() { cut -d' ' -f1 /proc/loadavg; }

# Starts an X screen of its own with the pointer in its corner; with a rate
# other than 100, gives it a mode of that refresh rate first.
startScreen() {
    local rate=$1 display=""
    for n in $(seq 400 499); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { display=":$n"; break; }
    done
    Xvfb "$display" -screen 0 1920x1200x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
    export DISPLAY=$display
    local mode=()
    [ "$rate" != 100 ] && mode=(--hz "$rate")
    rm -f "$work/screen.out"
    "$work/xvfb-screen" "${mode[@]}" --pointer 1919 1199 >"$work/screen.out" &
    refresher=$!
    for _ in $(seq 50); do grep -q ready "$work/screen.out" 2>/dev/null && break; sleep 0.1; done
    grep -q ready "$work/screen.out" || { echo "the screen could not be readied ($rate Hz)" >&2; exit 1; }
}

# Weighs one application at rest: whole process, X server and each thread
# that took any time.
weighApp() {
    local name=$1 program=$2 settings
    settings=$(mktemp -d -p "$work")
    XDG_CONFIG_HOME=$settings "$program" >/dev/null 2>&1 &
    local app=$!
    sleep 8
    threads $app >"$work/t0"
    local a0 x0 t0 a1 x1 t1 l0
    a0=$(cpu /proc/$app); x0=$(cpu /proc/$xvfb); t0=$(date +%s.%N); l0=$(load)
    sleep "$seconds"
    a1=$(cpu /proc/$app); x1=$(cpu /proc/$xvfb); t1=$(date +%s.%N)
    threads $app >"$work/t1"
    kill $app; wait $app 2>/dev/null || true
    awk -v a0="$a0" -v a1="$a1" -v x0="$x0" -v x1="$x1" -v t0="$t0" -v t1="$t1" -v n="$name" -v l="$l0 $(load)" 'BEGIN {
        w = t1 - t0;
        printf "  %-10s whole process %5.2f %%, X server %5.2f %% of one core over %.1f s (load %s)\n",
               n, 100 * (a1 - a0) / w, 100 * (x1 - x0) / w, w, l }'
    awk -F'\t' -v w="$seconds" 'NR == FNR { before[$1] = $3; next }
        { d = $3 - before[$1]; if (d > 0) printf "%s %.2f %%, ", $2, 100 * d / w }' \
        "$work/t0" "$work/t1" | sed 's/, $//; s/^/               threads: /'
    echo
}

for rate in $rates; do
    startScreen "$rate"
    if [ "$rate" = 100 ]; then echo "== Xvfb as it comes (no refresh rate: the framework paces at 100 Hz)"
    else echo "== Xvfb with a $rate Hz mode (as a real display)"; fi

    echo "standalone at rest, default page, no notes; the floor (an editor drawing one fill) in turn:"
    for _ in $(seq "$windows"); do
        weighApp "standalone" "$standalone"
        [ -n "$floor" ] && weighApp "floor" "$floor"
    done

    # The panel host: its own figures per thread, the X server's beside them.
    for run in "" "--perform" "--notes 23" "--perform --notes 23"; do
        x0=$(cpu /proc/$xvfb)
        # shellcheck disable=SC2086
        line=$(XDG_CONFIG_HOME=$work "$host" $run --seconds $((seconds + 5)) 2>/dev/null | tail -2 | paste -sd ";" -)
        x1=$(cpu /proc/$xvfb)
        echo "panel host ${run:-(default page)}: $line; X server $(awk -v a="$x1" -v b="$x0" -v w="$((seconds + 5))" 'BEGIN { printf "%.2f", 100 * (a - b) / w }') % over the run"
    done
    stopScreen
done
