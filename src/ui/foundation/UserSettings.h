#pragma once

#include "JuceIncludes.h"
#include "state/PropertiesFileCheck.h"
#include "ui/foundation/Palette.h"

#include <memory>

namespace ui
{
/** Help texts on the panel and pages are shown. Set from the "help" setting
    whenever an editor is made, and by the panel's HELP button. */
extern bool helpIsShown;

/** The per-user settings file of an application ("<name>.settings" in the
    maker's settings folder), opened afresh; callers read or write one key
    and let it go. The file is read once by the guarded reader, never by the
    framework, and written only by our writer, with only "theme" and "help"
    (state/PropertiesFileCheck.h); a refused one is moved aside, so it opens
    at the defaults. */
std::unique_ptr<qv::propertiesfile::Settings> openSettings (const juce::String& appName);

/** "theme": exactly "night", "panel" or "vintage"; anything else, or
    nothing, is Vintage. */
ThemeName readThemeSetting (const juce::String& appName);
/** "help": shown only for exactly "on". */
bool readHelpSetting (const juce::String& appName);

/** Writes one key and saves at once. A failed save is reported on standard
    error (the preference then lasts until the program ends); returns
    whether it reached the disk. */
bool writeSetting (const juce::String& appName, const juce::String& key, const juce::String& value);
} // namespace ui
