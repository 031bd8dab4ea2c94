/*
 * Holds the table of fuzz targets and the helpers they share: lookup by name, a quick file write,
 * the format a reader target shares, a bitwise parameter comparison and the report of a broken
 * promise. broken() first passes the line to a handler set by onBroken, if any, then prints it to
 * stderr and aborts, so a handler that returns still ends the process.
 */
#include "fuzz/Targets.h"

#include <cstdio>
#include <cstring>
#include <cstdlib>

namespace qv::fuzz
{
const std::vector<Target>& targets()
{
    // Built once, on the first call; only vst3_chunk carries a release function.
    static const std::vector<Target> all {
        { "host_state", hostState },
        { "user_preset", userPreset },
        { "midi_mappings", midiMappings },
        { "editor_settings", editorSettings },
        { "standalone_settings", standaloneSettings },
        { "vst3_chunk", vst3Chunk, releaseVst3Chunk },
        { "vst3_host_calls", vst3HostCalls },
        { "host_state_reader", hostStateReader },
        { "user_preset_reader", userPresetReader },
        { "midi_mappings_reader", midiMappingsReader },
        { "editor_settings_reader", editorSettingsReader },
        { "standalone_settings_reader", standaloneSettingsReader },
        { "audio_setup_reader", audioSetupReader },
    };
    return all;
}

const Target* find (const juce::String& name)
{
    for (const auto& target : targets())
        if (name == target.name)
            return &target;
    return nullptr;
}

void putFile (const juce::File& file, const void* data, std::size_t size)
{
    // Opened by path in binary mode, so the file is truncated and overwritten where it is; when it
    // cannot be opened the call writes nothing.
    if (auto* out = std::fopen (file.getFullPathName().toRawUTF8(), "wb"))
    {
        std::fwrite (data, 1, size, out);
        std::fclose (out);
    }
}

juce::String formatOf (const juce::String& targetName)
{
    // Seven is the length of "_reader": "user_preset_reader" gives "user_preset", and
    // "audio_setup_reader" gives "audio_setup".
    return targetName.endsWith ("_reader") ? targetName.dropLastCharacters (7) : targetName;
}

ParameterDifference parameterDifference (juce::AudioProcessor& first, juce::AudioProcessor& second)
{
    const auto& a = first.getParameters();
    const auto& b = second.getParameters();
    if (a.size() != b.size())
        return { {}, "another number of parameters" };
    const auto text = [] (const juce::RangedAudioParameter& p)
    {
        return juce::String (p.convertFrom0to1 (p.getValue()), 9) + " (0..1 " + juce::String (p.getValue(), 9) + ")";
    };
    for (int i = 0; i < a.size(); ++i)
    {
        auto* x = dynamic_cast<juce::RangedAudioParameter*> (a[i]);
        auto* y = dynamic_cast<juce::RangedAudioParameter*> (b[i]);
        if (x == nullptr || y == nullptr)
            continue;
        const auto vx = x->getValue(), vy = y->getValue();
        // Compared as bits rather than as floats, so 0 against -0 counts as a difference and two
        // identical NaNs do not.
        if (std::memcmp (&vx, &vy, sizeof (float)) != 0)
            return { x->paramID, x->paramID + ": " + text (*x) + " against " + text (*y) };
    }
    // Reached when every ranged parameter's 0..1 value matches bit for bit, so the id is empty.
    return { {}, "every 0..1 value agrees; a raw value differs" };
}

namespace
{
BrokenHandler brokenHandler = nullptr;
} // namespace

void onBroken (BrokenHandler handler)
{
    brokenHandler = handler;
}

juce::String promiseOf (const juce::String& what, const juce::String& property)
{
    // "the saved preset reads another value: gain ..." with property "gain" gives "the saved
    // preset reads another value (gain)"; a text with no ": " is taken whole.
    const auto promise = what.upToFirstOccurrenceOf (": ", false, false);
    return property.isEmpty() ? promise : promise + " (" + property + ")";
}

void broken (const char* target, const juce::String& what)
{
    broken (target, what, {});
}

void broken (const char* target, const juce::String& what, const juce::String& property)
{
    if (brokenHandler != nullptr)
        brokenHandler (target, what, promiseOf (what, property));
    // Straight to the descriptor: the fuzzer's entry silences std::cerr, where
    // the readers' own complaints go.
    std::fprintf (stderr, "fuzz target %s: %s\n", target, what.toRawUTF8());
    std::fflush (stderr);
    std::abort();
}
} // namespace qv::fuzz
