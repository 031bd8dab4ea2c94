// The editor opened in a host (the panel host tool, which owns the processor
// as a plug-in host does) with hostile contents in place of the editor's
// settings file, which every editor reads when it is made: each once hung the
// host's GUI thread for good, crashed the host or made it allocate gigabytes.
// The editor must open at the defaults (Vintage, walnut cheeks) every time.

#include "support/BuildPaths.h"
#include "UiRig.h"

#include "WindowShots.h"
#include "state/HostileSettings.h"
#include "state/PropertiesFileCheck.h"
#include "state/UserFolders.h"
#include "ui/panel/PanelLayout.h"

namespace hosted_hostile_settings_test
{

/** Opens the panel host once with each content placed in the editor's
    settings file, then holds the file to `check`; skipped where the host or
    a screen of our own is missing. */
template <typename Case, typename Check>
void openWithEach (const std::vector<Case>& contents, Check check)
{
    const juce::File host (testsupport::buildPath ("panelhost"));
    uirig::OwnScreen screen;
    if (const auto why = uirig::whyNotRunnable (host, screen); why.isNotEmpty())
        GTEST_SKIP() << why;

    const windowshots::OwnSettings settings;
    const auto file = qv::userfolders::settingsFolder ("Quorvane", "Orvo PL-7").getChildFile ("Orvo PL-7.settings");
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    for (const auto& c : contents)
    {
        SCOPED_TRACE (c.name);
        file.deleteFile();
        qv::propertiesfile::setAsideName (file).deleteFile();
        ASSERT_TRUE (c.place (file));
        EXPECT_EQ (windowshots::whyNotOpened (screen, host, "Orvo PL-7 hosted", PanelLayout::hostedHeight), "");
        check (c, file);
    }
}

TEST (HostedHostileSettings, TheEditorOpensInAHostWithEachHostileSettingsFile)
{
    // The contents a host met first; the rest are refused the same way, in
    // the same code, and the unit tests read each.
    auto cases = hostilesettings::cases();
    cases.resize (hostilesettings::metFirst);
    openWithEach (cases, [] (const auto&, const juce::File& file) {
        const auto aside = qv::propertiesfile::setAsideName (file);
        EXPECT_TRUE (aside.exists() || aside.isSymbolicLink()) << "the file was not set aside";
    });
}

TEST (HostedHostileSettings, TheEditorOpensInAHostWithEachFileTheFrameworkReadsOtherwise)
{
    openWithEach (hostilesettings::disagreements(), [] (const auto& c, const juce::File& file) {
        // Refused where the editor uses the key (only the value, where it is
        // one value out of its shape); otherwise written back without it.
        EXPECT_EQ (qv::propertiesfile::setAsideName (file).exists(), c.editorFile && ! c.oneValue);
        EXPECT_EQ (qv::propertiesfile::whyRefused (file, qv::propertiesfile::editorSettings()), "");
    });
}

} // namespace hosted_hostile_settings_test
