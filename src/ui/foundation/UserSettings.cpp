#include "ui/foundation/UserSettings.h"

#include "Product.h"
#include "state/PropertiesFileCheck.h"
#include "state/UserFolders.h"

#include <iostream>

namespace ui
{
bool helpIsShown = false;

namespace
{
constexpr const char* maker = product::maker;

juce::PropertiesFile::Options settingsOptions (const juce::String& appName)
{
    juce::PropertiesFile::Options options;
    options.applicationName = appName;
    options.filenameSuffix = "settings";
    options.folderName = juce::String (maker) + "/" + appName;
    options.osxLibrarySubFolder = "Application Support";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = 3000;
    return options;
}
} // namespace

std::unique_ptr<qv::propertiesfile::Settings> openSettings (const juce::String& appName)
{
    // The folder comes from our own platform layer, so Linux follows XDG
    // like every other file the instrument keeps.
    const auto file = qv::userfolders::settingsFolder (maker, appName).getChildFile (appName + ".settings");
    // The framework never reads the file: the guarded reader reads it once,
    // a refused one is moved aside and the defaults used, and what was read
    // is handed over, to be saved by our own writer. One that can be neither
    // moved nor written back is handed over to last until the editor lets it
    // go, and a write reports that it could not save.
    return qv::propertiesfile::open (file, maker, qv::propertiesfile::editorSettings(), settingsOptions (appName));
}

ThemeName readThemeSetting (const juce::String& appName)
{
    const auto text = openSettings (appName)->getValue ("theme", {});
    if (text == "night")
        return ThemeName::Night;
    if (text == "panel")
        return ThemeName::Panel;
    return ThemeName::Vintage;
}

bool readHelpSetting (const juce::String& appName)
{
    return openSettings (appName)->getValue ("help", "off") == "on";
}

bool writeSetting (const juce::String& appName, const juce::String& key, const juce::String& value)
{
    auto settings = openSettings (appName);
    settings->setValue (key, value);
    if (settings->saveIfNeeded())
        return true;

    std::cerr << maker << ": could not save the setting \"" << key << "\" to "
              << settings->getFile().getFullPathName() << std::endl;
    return false;
}
} // namespace ui
