#!/usr/bin/env bash
# Weighs the open editor: the CPU time the standalone takes at rest on its
# default page, and what the panel host's message thread (the editor's
# painting and timers) takes at rest, on Perform with the scope, and while
# 23 notes play. Each figure is CPU time over wall time in a quiet stretch,
# as a share of one core, read from /proc; the X server's share is given
# beside it (it composes what the editor sends).
#
#   tools/panelhost/weigh-editor.sh [build-dir] [seconds]
#
# The build directory (default build/release) must hold OrvoPL7_Standalone
# and orvo_panelhost, e.g.:
#   cmake -G Ninja -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DORVO_TESTS=OFF
#   cmake --build build/release --target OrvoPL7_Standalone orvo_panelhost
set -euo pipefail

build=${1:-build/release}
seconds=${2:-20}
standalone="$build/OrvoPL7_artefacts/Release/Standalone/Orvo PL-7"
host="$build/orvo_panelhost"
[ -x "$standalone" ] && [ -x "$host" ] || { echo "build $standalone and $host first" >&2; exit 1; }

# CPU seconds (user + system) of a process from /proc/<pid>/stat.
cpu() { awk -v t="$(getconf CLK_TCK)" '{ sub(/.*\) /, ""); print ($12 + $13) / t }' "/proc/$1/stat"; }

display=""
for n in $(seq 400 499); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { display=":$n"; break; }
done
Xvfb "$display" -screen 0 1920x1200x24 -nolisten tcp -noreset &
xvfb=$!
settings=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null; rm -rf "$settings"' EXIT
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
export DISPLAY=$display XDG_CONFIG_HOME=$settings

# The standalone on its default page, no notes: the whole process.
"$standalone" >/dev/null 2>&1 &
app=$!
sleep 8
a0=$(cpu $app); x0=$(cpu $xvfb); t0=$(date +%s.%N)
sleep "$seconds"
a1=$(cpu $app); x1=$(cpu $xvfb); t1=$(date +%s.%N)
kill $app; wait $app 2>/dev/null || true
awk -v a="$a1-$a0" -v x="$x1-$x0" -v t0="$t0" -v t1="$t1" 'BEGIN {
    split(a, p, "-"); split(x, q, "-"); w = t1 - t0;
    printf "standalone, default page, at rest, over %.1f s: whole process %.2f %%, X server %.2f %% of one core\n",
           w, 100 * (p[1] - p[2]) / w, 100 * (q[1] - q[2]) / w }'

# The panel host: its own figures per thread, the X server's beside them.
for run in "" "--perform" "--notes 23" "--perform --notes 23"; do
    x0=$(cpu $xvfb)
    # shellcheck disable=SC2086
    line=$("$host" $run --seconds $((seconds + 5)) 2>/dev/null | tail -2 | paste -sd ";" -)
    x1=$(cpu $xvfb)
    echo "panel host ${run:-(default page)}: $line; X server $(awk -v a="$x1" -v b="$x0" -v w="$((seconds + 5))" 'BEGIN { printf "%.2f", 100 * (a - b) / w }') % over the run"
done
