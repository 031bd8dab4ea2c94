#pragma once

#include "state/presets/Preset.h"

#include <functional>
#include <vector>

namespace qv::presets
{
/** What an instrument tells the preset manager: where its user presets live,
    how their files look, its categories, and the callbacks that decide which
    parameters a preset holds and carry the state no parameter holds. */
struct Config
{
    /** The instrument's folder inside the maker's user preset folder. */
    juce::String folderName;
    /** The user preset file extension, dot included. */
    juce::String extension;
    /** The tag of a user preset file's root element. */
    juce::String rootTag;
    /** The preset version written, and the one whose 0..1 values are trusted. */
    int version = 1;
    std::vector<Category> categories;

    /** Whether presets hold the parameter; every parameter when empty. */
    std::function<bool (const juce::String& id)> includeParameter;
    /** The extras of the current state (type "EXTRAS"); none when empty. */
    std::function<juce::ValueTree()> writeExtras;
    /** Applies an extras tree; extras are ignored when empty. */
    std::function<void (const juce::ValueTree& extras)> readExtras;
    /** Adapts values written by another preset version; nothing when empty. */
    std::function<void (Values& values, int version)> migrateValues;

    /** The lock every writer of the parameter tree's state and every copy of
        it holds (the state save copies the tree under it on the host's
        thread); the manager holds it while it writes "presetName". None when
        null. */
    juce::CriticalSection* stateLock = nullptr;
};
} // namespace qv::presets
