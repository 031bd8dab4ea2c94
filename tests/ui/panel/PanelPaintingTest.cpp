// The panel's own surface in each theme, at both heights: the title plate
// and rule (Vintage) or plain title, section frames, the keyboard lip, the
// learn status in place of the subtitle. Each render is also saved as
// /tmp/panel-*.png, for looking at.

#include "state/presets/PresetRig.h"
#include "ui/foundation/FallbackTypeface.h"
#include "ui/panel/PanelRig.h"

#include <algorithm>
#include <map>

namespace panel_painting_test
{

using panelrig::PanelRig;
using uirig::near;

namespace
{
void save (const juce::Image& image, const juce::String& name) { uirig::savePng (image, name + ".png"); }
} // namespace

TEST (PanelPainting, EachThemePaintsItsTitleFramesAndLip)
{
    for (auto theme : { ui::ThemeName::Night, ui::ThemeName::Panel, ui::ThemeName::Vintage })
        for (bool standalone : { false, true })
        {
            const auto name = ui::themeSettingText (theme) + (standalone ? "-1020" : "-940");
            SCOPED_TRACE (name);
            PanelRig rig (theme, standalone);
            auto& panel = rig.open();
            panel.timerCallback();
            const auto image = rig.render();
            save (image, "panel-" + name);
            const auto& p = ui::palette();
            const bool vintage = theme == ui::ThemeName::Vintage;

            // The title: on a plate with a rule beneath in Vintage, plain otherwise.
            EXPECT_EQ (near (image.getPixelAt (13, 16), p.text), vintage);
            EXPECT_EQ (near (image.getPixelAt (700, 50), p.text, 30), vintage);
            EXPECT_TRUE (near (image.getPixelAt (1000, 50), p.background) != vintage || ! vintage);

            // Section frames: filled boxes in Night and Panel, ruled outlines in Vintage.
            const auto frameInside = image.getPixelAt (40, 312);
            EXPECT_EQ (near (frameInside, p.surface, 2), ! vintage) << frameInside.toDisplayString (false);
            // The gap between two frames is background everywhere.
            EXPECT_TRUE (near (image.getPixelAt (312, 200), p.background, 2));

            // The keyboard lip only in Vintage in the application shell, the
            // same strokes on every repaint.
            const auto lip = image.getPixelAt (5, 935);
            EXPECT_EQ (! near (lip, p.background, 2), vintage && standalone) << lip.toDisplayString (false);
            if (vintage && standalone)
            {
                const auto again = rig.render();
                for (int x = 0; x < 1280; x += 7)
                    ASSERT_EQ (image.getPixelAt (x, 935), again.getPixelAt (x, 935)) << x;
            }
        }
}

TEST (PanelPainting, TheLearnStatusReplacesTheSubtitle)
{
    PanelRig rig (ui::ThemeName::Night);
    auto& panel = rig.open();
    panel.timerCallback();
    const auto& p = ui::palette();
    const auto subtitle = panel.getLayout().subtitle;
    EXPECT_GT (uirig::countNear (rig.render(), p.textDim, 20, subtitle), 20);
    EXPECT_EQ (uirig::countNear (rig.render(), p.orange, 20, subtitle), 0);

    rig.processor->midiLearn.setLearnArmed (true);
    panel.timerCallback();
    EXPECT_EQ (panel.learn.statusText(), "MIDI Learn: touch a control in the synth");
    const auto image = rig.render();
    save (image, "panel-night-learning");
    EXPECT_GT (uirig::countNear (image, p.orange, 20, subtitle), 20);
    rig.processor->midiLearn.setLearnArmed (false);
}

TEST (PanelPainting, PerformLeavesOnlyTheHeaderOnTheSurface)
{
    for (auto theme : { ui::ThemeName::Night, ui::ThemeName::Vintage })
    {
        PanelRig rig (theme, true);
        rig.processor->view.perform = true;
        auto& panel = rig.open();
        panel.timerCallback();
        save (rig.render(), "panel-" + ui::themeSettingText (theme) + "-perform");
        // The panel's own paint, without its children: no frames, no arrows,
        // no tab row and no tempo of its own (the Perform page has one), so
        // background from the sections to the pages.
        const auto image = rig.renderSurface();
        const auto& p = ui::palette();
        const uirig::Pixels pixels (image);
        int other = 0;
        for (int y = 60; y < 900; y += 2)
            for (int x = 20; x < 1260; x += 2)
                other += near (pixels.at (x, y), p.background, 2) ? 0 : 1;
        EXPECT_EQ (other, 0);
    }
}

// Every real page under its tab, and the preset browser over the panel, in
// each theme: saved as /tmp/panel-<theme>-<tab>.png and
// /tmp/panel-<theme>-browser.png. Each page draws its own face in the page
// area (no two tabs look alike there), and the open browser covers the panel.
TEST (PanelPainting, EachTabsPageAndTheBrowserAreDrawnInEveryTheme)
{
    for (auto theme : { ui::ThemeName::Night, ui::ThemeName::Panel, ui::ThemeName::Vintage })
    {
        const auto themeName = ui::themeSettingText (theme);
        SCOPED_TRACE (themeName);
        PanelRig rig (theme, true);
        auto& panel = rig.open();
        panel.timerCallback();
        const auto area = panel.getLayout().pages;

        std::vector<juce::Image> pageImages;
        for (int tab : { 0, 1, 3, 4 })
        {
            uirig::clickButton (panel.tabs[(size_t) tab]);
            if (auto* family = dynamic_cast<ui::FamilyPage*> (panel.getPages()[(size_t) tab]))
                family->timerCallback();
            const auto image = rig.render();
            save (image, "panel-" + themeName + "-" + panel.tabs[(size_t) tab].getButtonText().toLowerCase());
            const auto page = image.getClippedImage (area);
            // A drawn page: many pixels away from the panel's background
            // (Vintage rules its frames instead of filling them, so a page
            // there leaves most of the background showing).
            const int background = uirig::countNear (page, ui::palette().background, 6);
            EXPECT_LT (background, page.getWidth() * page.getHeight() * 97 / 100) << "tab " << tab;
            const uirig::Pixels pagePixels (page);
            for (const auto& earlier : pageImages)
            {
                const uirig::Pixels earlierPixels (earlier);
                int differing = 0;
                for (int y = 0; y < page.getHeight(); y += 4)
                    for (int x = 0; x < page.getWidth(); x += 4)
                        differing += pagePixels.at (x, y) != earlierPixels.at (x, y) ? 1 : 0;
                EXPECT_GT (differing, 1000) << "tab " << tab << " looks like an earlier one";
            }
            pageImages.push_back (page.createCopy());
        }

        const auto closed = rig.render();
        panel.presetBar.openBrowser();
        const auto open = rig.render();
        save (open, "panel-" + themeName + "-browser");
        // The dim covers the sections, the card sits under the preset bar.
        const auto dimmed = open.getPixelAt (40, 312), before = closed.getPixelAt (40, 312);
        EXPECT_LT (dimmed.getBrightness(), before.getBrightness()) << dimmed.toDisplayString (false);
        const auto card = panel.getLayout().browserCard;
        const uirig::Pixels openPixels (open), closedPixels (closed);
        int changed = 0;
        for (int y = card.getY(); y < card.getBottom(); y += 5)
            for (int x = card.getX(); x < card.getRight(); x += 5)
                changed += openPixels.at (x, y) != closedPixels.at (x, y) ? 1 : 0;
        EXPECT_GT (changed, card.getWidth() * card.getHeight() / 25 / 2);
    }
}

// Drawing what the embedded fonts lack with installed fonts changes nothing
// else: the panel, the open browser and the Perform page, in every theme,
// draw to the pixel as with the embedded typefaces alone.
TEST (PanelPainting, TheViewsDrawToThePixelAsWithTheEmbeddedFontsAlone)
{
    for (auto theme : { ui::ThemeName::Night, ui::ThemeName::Panel, ui::ThemeName::Vintage })
    {
        SCOPED_TRACE (ui::themeSettingText (theme));
        juce::SharedResourcePointer<ui::fonts::Typefaces> typefaces;
        const auto wrapped = typefaces->slots;

        // A new processor and panel on each set of typefaces, and the
        // framework's typeface and glyph caches emptied, so every font and
        // glyph comes from the typefaces under test.
        auto renderEveryView = [&] {
            juce::Typeface::clearTypefaceCache();
            PanelRig rig (theme, true);
            auto& panel = rig.open();
            panel.timerCallback();
            std::vector<juce::Image> images { rig.render() };
            panel.presetBar.openBrowser();
            images.push_back (rig.render());
            panel.presetBar.getBrowser().setVisible (false);
            panel.showPerform (true);
            images.push_back (rig.render());
            return images;
        };

        for (size_t i = 0; i < wrapped.size(); ++i)
        {
            auto* wrapper = dynamic_cast<ui::fonts::FallbackTypeface*> (wrapped[i].get());
            ASSERT_NE (wrapper, nullptr);
            typefaces->slots[i] = wrapper->getEmbedded();
        }
        const auto alone = renderEveryView();
        typefaces->slots = wrapped;
        const auto withFallback = renderEveryView();
        juce::Typeface::clearTypefaceCache();

        ASSERT_EQ (alone.size(), withFallback.size());
        for (size_t view = 0; view < alone.size(); ++view)
            EXPECT_EQ (uirig::differingPixels (alone[view], withFallback[view], {}, 0), 0) << "view " << view;
    }
}

// An arrow stepped past a preset that cannot be read: the status line under
// the title says which and why, where the player looks while the bar's plate
// shows what did load, and gives the subtitle back after a few seconds of the
// panel's clock. Saved as /tmp/panel-<theme>-preset-notice.png.
class PanelPresetNotice : public presetrig::UserPresetFolder
{
};

TEST_F (PanelPresetNotice, AStepPastAnUnreadablePresetSaysWhyOnTheStatusLineForAFewSeconds)
{
    writePreset ("Alpha", "pads");
    writeFile ("Bravo.orvo", "this is not a preset");
    writePreset ("Charlie", "pads");

    for (auto theme : { ui::ThemeName::Night, ui::ThemeName::Panel, ui::ThemeName::Vintage })
    {
        const auto themeName = ui::themeSettingText (theme);
        SCOPED_TRACE (themeName);
        PanelRig rig (theme);
        auto& panel = rig.open();
        auto& bar = panel.presetBar;
        ASSERT_TRUE (rig.processor->presets.loadPreset (presetrig::factoryCount)); // Alpha
        panel.timerCallback();
        const auto& p = ui::palette();
        const auto subtitle = panel.getLayout().subtitle;
        const auto header = juce::Rectangle<int> (0, 0, panel.getWidth(), 60);

        uirig::Screen screen (panel);
        const auto quiet = screen.show();
        EXPECT_EQ (uirig::countNear (quiet, p.warningText, 30, subtitle), 0);

        testing::internal::CaptureStderr();
        bar.nextButton.onClick();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ (rig.processor->presets.getCurrentName(), "Charlie");

        auto shown = screen.show();
        save (shown.getClippedImage (header), "panel-" + themeName + "-preset-notice");
        EXPECT_GT (uirig::countNear (shown, p.warningText, 30, subtitle), 60) << "the reason, on screen at once";
        EXPECT_EQ (bar.namePlate.shownName, "Charlie") << "the plate shows what loaded";

        // The panel's clock runs the bar's poll every eighth tick (250 ms):
        // still there after three and a half seconds, gone by four.
        for (int tick = 0; tick < 8 * 14; ++tick)
            panel.timerCallback();
        EXPECT_GT (uirig::countNear (screen.show(), p.warningText, 30, subtitle), 60);
        for (int tick = 0; tick < 8 * 2; ++tick)
            panel.timerCallback();
        shown = screen.show();
        EXPECT_EQ (uirig::countNear (shown, p.warningText, 30, subtitle), 0);
        EXPECT_EQ (uirig::differingPixels (shown, quiet, subtitle, 0), 0) << "the subtitle is back as it was";
    }
}

namespace
{
/** How far a warning's ink stands from what it is drawn on, in an area that
    holds only the warning: the ground is the area's commonest colour, the
    ink its pixel that stands out most (inside a stroke, where the letter
    covers it whole). */
double inkContrast (const juce::Image& image, juce::Rectangle<int> area)
{
    const uirig::Pixels pixels (image);
    std::map<juce::uint32, int> counts;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ++counts[pixels.at (x, y).getARGB()];
    const auto commonest = std::max_element (counts.begin(), counts.end(),
                                             [] (const auto& a, const auto& b) { return a.second < b.second; });
    const juce::Colour ground (commonest->first);
    double most = 1.0;
    for (const auto& [argb, count] : counts)
        most = juce::jmax (most, uirig::contrastRatio (juce::Colour (argb), ground));
    return most;
}
} // namespace

// Each warning text, as the panel draws it in every theme: the learn prompt
// and the arrows' notice on the status line, and the browser's problem line
// on its card. Each reads at least 4.5 to 1 on what it is drawn on (Panel's
// orange on its light plate stood at about 2.25). Saved as
// /tmp/panel-<theme>-warning-<view>.png.
TEST_F (PanelPresetNotice, EveryWarningReadsOnWhatItIsDrawnOnInEveryTheme)
{
    writePreset ("Alpha", "pads");
    writeFile ("Bravo.orvo", "this is not a preset");
    writePreset ("Charlie", "pads");

    for (auto theme : { ui::ThemeName::Night, ui::ThemeName::Panel, ui::ThemeName::Vintage })
    {
        const auto themeName = ui::themeSettingText (theme);
        SCOPED_TRACE (themeName);
        PanelRig rig (theme);
        auto& panel = rig.open();
        auto& bar = panel.presetBar;
        auto& browser = bar.getBrowser();
        ASSERT_TRUE (rig.processor->presets.loadPreset (presetrig::factoryCount)); // Alpha
        panel.timerCallback();
        const auto subtitle = panel.getLayout().subtitle;
        const auto header = juce::Rectangle<int> (0, 0, panel.getWidth(), 60);

        auto measure = [&] (const char* view, juce::Rectangle<int> area, const juce::Rectangle<int>& saved) {
            const auto image = rig.render();
            save (image.getClippedImage (saved), "panel-" + themeName + "-warning-" + view);
            EXPECT_GE (inkContrast (image, area), 4.5) << view;
        };

        rig.processor->midiLearn.setLearnArmed (true);
        panel.timerCallback();
        ASSERT_FALSE (panel.learn.statusText().isEmpty());
        measure ("learn", subtitle, header);
        rig.processor->midiLearn.setLearnArmed (false);
        panel.timerCallback();

        testing::internal::CaptureStderr();
        bar.nextButton.onClick(); // past Bravo
        testing::internal::GetCapturedStderr();
        ASSERT_FALSE (bar.getNotice().isEmpty());
        measure ("notice", subtitle, header);

        bar.openBrowser();
        testing::internal::CaptureStderr();
        browser.presetClicked (presetrig::factoryCount + 1, false); // Bravo
        testing::internal::GetCapturedStderr();
        const auto line = panel.getLocalArea (&browser, browser.getProblemArea());
        ASSERT_FALSE (line.isEmpty());
        // The words, right of the drawn sign.
        measure ("problem", line.withTrimmedLeft (line.getHeight() + 6), panel.getLayout().browserCard);
        browser.setVisible (false);
    }
}

} // namespace panel_painting_test
