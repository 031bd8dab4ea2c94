#!/usr/bin/env bash
# The VST3 and LV2 wrappers and the standalone application's entry are built
# from JUCE sources patched at configure time (tools/jucepatch), the VST3
# wrapper against a patched copy of the framework's VST3 helpers header
# (tools/jucepatch/vst3common). Checks that
# each anchor is really required: with any one of them missing from an
# otherwise unchanged source, patching stops with a message naming that
# anchor; and that a configure of the project against a JUCE plug-in client
# whose wrappers lack the lines fails with that message instead of building
# wrappers without the change.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
modules=${JUCE_MODULES:-/usr/share/juce/modules}
client=$modules/juce_audio_plugin_client
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# A copy of the source in which the first line of one anchor, where the anchor
# stands, reads differently (as in a JUCE that changed there).
without_anchor() {
    python3 - "$1" "$2" "$3" <<'PY'
import sys
source, anchor, out = sys.argv[1:]
text = open(source, newline='').read().replace('\r\n', '\n')
lines = open(anchor, newline='').read().replace('\r\n', '\n')
at = text.index(lines)
end = text.index('\n', at)
open(out, 'w').write(text[:at] + text[at:end] + ' /* changed */' + text[end:])
PY
}

# Whether a configure's log names the anchor whose lines are missing. CMake
# wraps its messages, so the log is read with its line ends as spaces; the
# flattened copy goes to a file, since grep -q stops at the first match and a
# pipe into it could end its writer by SIGPIPE, which pipefail would count.
names_anchor() {
    tr -s ' \n' '  ' < "$1" > "$1.flat"
    grep -q "does not contain the lines of $2" "$1.flat"
}

for kind in vst3 vst3common lv2 standalone; do
    case $kind in
        vst3) source="$client/VST3/juce_VST3_Wrapper.cpp" ;;
        vst3common) source="$modules/juce_audio_processors/format_types/juce_VST3Common.h" ;;
        lv2) source="$client/LV2/juce_LV2_Client.cpp" ;;
        standalone) source="$client/juce_audio_plugin_client_Standalone.cpp" ;;
    esac
    cmake -DSOURCE="$source" -DPATCH="$root/tools/jucepatch/$kind" -DOUTPUT="$work/ok.cpp" -P cmake/JucePatch.cmake
    for anchor in tools/jucepatch/$kind/*.anchor; do
        without_anchor "$source" "$anchor" "$work/changed.cpp"
        if cmake -DSOURCE="$work/changed.cpp" -DPATCH="$root/tools/jucepatch/$kind" -DOUTPUT="$work/out.cpp" \
                -P cmake/JucePatch.cmake > "$work/log" 2>&1; then
            echo "JUCE patch check FAILED: $source without the lines of $anchor still patched"
            status=1
        elif ! names_anchor "$work/log" "$(basename "$anchor")"; then
            cat "$work/log"
            echo "JUCE patch check FAILED: no clear message for $anchor"
            status=1
        fi
    done
    echo "JUCE patch: every anchor of $kind is required ($(ls tools/jucepatch/$kind/*.anchor | wc -l) anchors)"
done

# A whole configure against a plug-in client whose VST3 wrapper lacks a line.
mkdir -p "$work/client"
cp -r "$client/." "$work/client/"
chmod -R u+w "$work/client"
without_anchor "$client/VST3/juce_VST3_Wrapper.cpp" tools/jucepatch/vst3/04-defer.anchor "$work/client/VST3/juce_VST3_Wrapper.cpp"
if cmake -G Ninja -S . -B "$work/build" -DORVO_TESTS=OFF -DORVO_JUCE_PLUGIN_CLIENT="$work/client" > "$work/log" 2>&1; then
    echo "JUCE patch check FAILED: the configure against a client without the lines succeeded"
    status=1
elif ! names_anchor "$work/log" 04-defer.anchor; then
    cat "$work/log"
    echo "JUCE patch check FAILED: the configure failed without naming the missing anchor"
    status=1
else
    echo "JUCE patch: a configure against a plug-in client without the lines fails:"
    grep -m 1 -A 5 "CMake Error" "$work/log" || true
fi
exit $status
