#include "fuzz/Targets.h"

#include <cstdio>
#include <cstdlib>

namespace qv::fuzz
{
const std::vector<Target>& targets()
{
    static const std::vector<Target> all {
        { "host_state", hostState },
        { "user_preset", userPreset },
        { "midi_mappings", midiMappings },
        { "editor_settings", editorSettings },
        { "standalone_settings", standaloneSettings },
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

void broken (const char* target, const juce::String& what)
{
    // Straight to the descriptor: the fuzzer's entry silences std::cerr, where
    // the readers' own complaints go.
    std::fprintf (stderr, "fuzz target %s: %s\n", target, what.toRawUTF8());
    std::fflush (stderr);
    std::abort();
}
} // namespace qv::fuzz
