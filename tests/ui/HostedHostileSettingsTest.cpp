// The editor opened in a host (the panel host tool, which owns the processor
// as a plug-in host does) with hostile contents in place of the editor's
// settings file, which every editor reads when it is made: each once hung the
// host's GUI thread for good, crashed the host or made it allocate gigabytes.
// The editor must open at the defaults (Vintage, walnut cheeks) every time.

#include "UiRig.h"

#include "WindowShots.h"
#include "state/HostileSettings.h"
#include "state/PropertiesFileCheck.h"
#include "state/UserFolders.h"
#include "ui/panel/PanelLayout.h"

namespace hosted_hostile_settings_test
{

#ifndef ORVO_PANELHOST_PATH
 #define ORVO_PANELHOST_PATH ""
#endif

TEST (HostedHostileSettings, TheEditorOpensInAHostWithEachHostileSettingsFile)
{
    const juce::File host (juce::String (ORVO_PANELHOST_PATH));
    uirig::OwnScreen screen;
    if (const auto why = uirig::whyNotRunnable (host, screen); why.isNotEmpty())
        GTEST_SKIP() << why;

    const windowshots::OwnSettings settings;
    const auto file = qv::userfolders::settingsFolder ("Quorvane", "Orvo PL-7").getChildFile ("Orvo PL-7.settings");
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    // The contents a host met first; the rest are refused the same way, in
    // the same code, and the unit tests read each.
    const auto cases = hostilesettings::cases();
    for (size_t i = 0; i < hostilesettings::metFirst; ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.name);
        file.deleteFile();
        ASSERT_TRUE (c.place (file));
        EXPECT_EQ (windowshots::whyNotOpened (screen, host, "Orvo PL-7 hosted", PanelLayout::hostedHeight), "");
        const auto aside = qv::propertiesfile::setAsideName (file);
        EXPECT_TRUE (aside.exists() || aside.isSymbolicLink()) << "the file was not set aside";
    }
}

TEST (HostedHostileSettings, TheEditorOpensInAHostWithEachFileTheFrameworkReadsOtherwise)
{
    const juce::File host (juce::String (ORVO_PANELHOST_PATH));
    uirig::OwnScreen screen;
    if (const auto why = uirig::whyNotRunnable (host, screen); why.isNotEmpty())
        GTEST_SKIP() << why;

    const windowshots::OwnSettings settings;
    const auto file = qv::userfolders::settingsFolder ("Quorvane", "Orvo PL-7").getChildFile ("Orvo PL-7.settings");
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    for (const auto& c : hostilesettings::disagreements())
    {
        SCOPED_TRACE (c.name);
        file.deleteFile();
        qv::propertiesfile::setAsideName (file).deleteFile();
        ASSERT_TRUE (c.place (file));
        EXPECT_EQ (windowshots::whyNotOpened (screen, host, "Orvo PL-7 hosted", PanelLayout::hostedHeight), "");
        // Refused where the editor uses the key; otherwise written back
        // without it.
        EXPECT_EQ (qv::propertiesfile::setAsideName (file).exists(), c.editorFile);
        EXPECT_EQ (qv::propertiesfile::whyRefused (file, qv::propertiesfile::editorSettings()), "");
    }
}

} // namespace hosted_hostile_settings_test
