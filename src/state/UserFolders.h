#pragma once

#include <juce_core/juce_core.h>

namespace qv::userfolders
{
/** The folders where the instrument keeps the user's files. On macOS they
    are the platform's own (presets under "Library/Audio/Presets", settings
    and mappings under "Library/Application Support"); on Linux they follow
    the XDG base directories. Each is "<maker>/<product>" inside the base. */
juce::File presetsFolder (const juce::String& maker, const juce::String& product);
juce::File settingsFolder (const juce::String& maker, const juce::String& product);
juce::File applicationDataFolder (const juce::String& maker, const juce::String& product);
} // namespace qv::userfolders
