// A theme change builds a new panel, and with it a new preset browser: what
// the player left in the old one comes back in the new one, as the current
// preset does. Before, the new browser showed no search text and no problem
// line although no load had worked since. The browser after each change is
// drawn to /tmp/theme-switch-<theme>-browser.png.

#include "ui/panel/PanelRig.h"

#include "state/presets/PresetRig.h"

#include <memory>

namespace theme_switch_test
{

namespace
{
int indexOf (OrvoProcessor& processor, const juce::String& name)
{
    for (int i = 0; i < processor.presets.getNumPresets(); ++i)
        if (processor.presets.getPresetName (i) == name)
            return i;
    return -1;
}

std::vector<int> presetsListed (ui::PresetBrowser& browser)
{
    std::vector<int> listed;
    for (auto* list : { browser.factoryList.get(), browser.userList.get() })
        for (const auto& row : list->getRows())
            if (! row.isHeader)
                listed.push_back (row.index);
    return listed;
}
} // namespace

class ThemeSwitch : public presetrig::UserPresetFolder
{
};

TEST_F (ThemeSwitch, TheBrowsersSearchAndProblemLineSurviveEveryThemeChange)
{
    writePreset ("Warm Pad", "pads");
    writeFile ("Broken Pad.orvo", "this is not a preset");
    ASSERT_TRUE (ui::writeSetting (OrvoEditor::appName, "theme", "night"));
    panelrig::PanelRig rig (ui::ThemeName::Night);
    auto& processor = *rig.processor;
    std::unique_ptr<OrvoEditor> editor (dynamic_cast<OrvoEditor*> (processor.createEditor()));
    ASSERT_NE (editor, nullptr);
    editor->setVisible (true);

    auto panelNow = [&editor] { return dynamic_cast<OrvoPanel*> (editor->getPanel()); };
    ASSERT_NE (panelNow(), nullptr);

    // A search, then a preset that cannot be read picked from what it lists.
    {
        auto& bar = panelNow()->presetBar;
        auto& browser = bar.getBrowser();
        bar.openBrowser();
        ASSERT_NE (browser.search, nullptr);
        browser.search->setText ("Pad");
        uirig::pump();
        testing::internal::CaptureStderr();
        browser.presetClicked (indexOf (processor, "Broken Pad"), false);
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE (browser.isVisible());
        // Closed again, as it must be before the theme key can be reached.
        browser.setVisible (false);
        uirig::pump();
    }
    const auto problem = panelNow()->presetBar.getBrowser().getFileProblem();
    ASSERT_FALSE (problem.isEmpty());
    const auto listed = presetsListed (panelNow()->presetBar.getBrowser());
    ASSERT_GE (listed.size(), 2u);
    for (auto index : listed)
        ASSERT_TRUE (processor.presets.getPresetName (index).containsIgnoreCase ("Pad")) << "the search lists what it finds";

    for (int change = 0; change < 3; ++change)
    {
        auto* before = panelNow();
        before->cycleTheme();
        uirig::pump();
        auto* panel = panelNow();
        ASSERT_NE (panel, nullptr);
        ASSERT_NE (panel, before) << "a new panel";
        const auto theme = ui::themeSettingText (ui::themeInUse);
        SCOPED_TRACE (theme);

        auto& bar = panel->presetBar;
        auto& browser = bar.getBrowser();
        EXPECT_EQ (browser.getFileProblem(), problem);
        EXPECT_EQ (browser.searchText(), "Pad");

        // On screen: the field shows the search, the lists what it finds, the
        // line above the buttons why the load failed.
        bar.openBrowser();
        ASSERT_NE (browser.search, nullptr);
        EXPECT_EQ (browser.search->getText(), "Pad");
        EXPECT_EQ (presetsListed (browser), listed);
        const auto image = uirig::render (*panel);
        uirig::savePng (image, "theme-switch-" + theme + "-browser.png");
        const auto field = browser.search->getBounds();
        const auto ink = browser.search->findColour (juce::TextEditor::textColourId);
        EXPECT_GT (uirig::countNear (image, ink, 40, field), 12) << "the search text drawn";
        const auto line = browser.getProblemArea();
        ASSERT_FALSE (line.isEmpty());
        EXPECT_GT (uirig::countNear (image, ui::palette().warningText, 40, line), 60) << "the problem drawn";
        browser.setVisible (false);
        uirig::pump();
    }

    processor.editorBeingDeleted (editor.get());
    editor.reset();
}

} // namespace theme_switch_test
