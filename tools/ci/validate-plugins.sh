#!/usr/bin/env bash
# Checks the Release VST3 and LV2 the way hosts load them. First our own host
# check (tools/hostcheck) plays each of them: a note for its pitch and level,
# then five seconds of moving parameters and busy MIDI, failing on any heap
# call made inside the plug-in on the audio thread. Then a bare host of each
# format plays timed automation (several points per parameter and block)
# through the wrapper, to the bit as the instrument plays the same points
# handed to it directly, with no echo and no heap call. Then the outside plug-in
# validator at strictness 10, where it is installed. The LV2 copy is built
# under a dotless URI (the validator reads any argument with a dot as a file
# path) and loaded from a temporary ~/.lv2, the only place JUCE's LV2 host
# looks besides the system folders. Exits non-zero on any fault found.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
validator=${PLUGINVAL:-$root/../shared/tools/pluginval/pluginval}

build=${VALIDATE_BUILD:-build/validate}
uri="urn:orvo:pl7"
cmake -G Ninja -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVO_TESTS=OFF -DORVO_LV2_URI="$uri" \
    -DORVO_HOSTCHECK=ON > /dev/null
cmake --build "$build" --target OrvoPL7_VST3 OrvoPL7_LV2 orvo_hostcheck orvo_timedpoints -j "${JOBS:-$(nproc)}"

artefacts="$build/OrvoPL7_artefacts/Release"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.lv2"
cp -r "$artefacts/LV2/Orvo PL-7.lv2" "$home/.lv2/"

validate() {
    echo "Validating $1 at strictness 10"
    HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        xvfb-run -a -s "-screen 0 1280x1024x24" "$validator" \
        --strictness-level 10 --timeout-ms 300000 --validate "$2" > "$home/$1.log" 2>&1 || {
        cat "$home/$1.log"
        echo "Plug-in validation FAILED for the $1"
        return 1
    }
    grep -E '^(!!!|WARNING|\*\*\*)' "$home/$1.log" || true
    echo "Plug-in validation passed for the $1"
}

hostcheck() {
    echo "Host check of the $1"
    HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        xvfb-run -a -s "-screen 0 1280x1024x24" "$build/orvo_hostcheck_artefacts/Release/orvo_hostcheck" "$1" "$2" || {
        echo "Host check FAILED for the $1"
        return 1
    }
    echo "Host check passed for the $1"
}

timedpoints() {
    HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        xvfb-run -a -s "-screen 0 1280x1024x24" "$build/orvo_timedpoints" "$@" || {
        echo "Timed automation check FAILED for the $1"
        return 1
    }
}

status=0
hostcheck VST3 "$root/$artefacts/VST3/Orvo PL-7.vst3" || status=1
hostcheck LV2 "$uri" || status=1
timedpoints VST3 "$root/$artefacts/VST3/Orvo PL-7.vst3" || status=1
timedpoints LV2 "$home/.lv2/Orvo PL-7.lv2" "$uri" || status=1
if [ -x "$validator" ]; then
    validate VST3 "$root/$artefacts/VST3/Orvo PL-7.vst3" || status=1
    validate LV2 "$uri" || status=1
else
    echo "Plug-in validation skipped: no validator at $validator"
fi
exit $status
