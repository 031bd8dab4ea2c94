/*
 * Builds the per-user folders for presets and settings as "<maker>/<product>" inside a platform
 * base folder. On macOS that base sits under the home folder's Library. Elsewhere it comes from an
 * XDG environment variable, or from a folder below home when that variable is unusable.
 */
#include "state/UserFolders.h"

namespace qv::userfolders
{
namespace
{
juce::File home()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

#if ! JUCE_MAC
// An XDG variable counts only when it holds an absolute path.
juce::File xdgBase (const char* variable, const char* fallbackBelowHome)
{
    const auto value = juce::SystemStats::getEnvironmentVariable (variable, {});
    // A relative or empty value falls back: with XDG_CONFIG_HOME set to "cfg", settingsFolder
    // ("A", "B") gives ~/.config/A/B.
    if (juce::File::isAbsolutePath (value))
        return juce::File (value);
    return home().getChildFile (fallbackBelowHome);
}
#endif

juce::File inside (const juce::File& base, const juce::String& maker, const juce::String& product)
{
    return base.getChildFile (maker).getChildFile (product);
}
} // namespace

juce::File presetsFolder (const juce::String& maker, const juce::String& product)
{
#if JUCE_MAC
    return inside (home().getChildFile ("Library/Audio/Presets"), maker, product);
#else
    // With XDG_DATA_HOME unset, presetsFolder ("A", "B") gives ~/.local/share/A/B.
    return inside (xdgBase ("XDG_DATA_HOME", ".local/share"), maker, product);
#endif
}

juce::File settingsFolder (const juce::String& maker, const juce::String& product)
{
#if JUCE_MAC
    return inside (home().getChildFile ("Library/Application Support"), maker, product);
#else
    return inside (xdgBase ("XDG_CONFIG_HOME", ".config"), maker, product);
#endif
}

juce::File applicationDataFolder (const juce::String& maker, const juce::String& product)
{
    // Application data shares the settings folder, so both names give one path for the same maker
    // and product.
    return settingsFolder (maker, product);
}
} // namespace qv::userfolders
