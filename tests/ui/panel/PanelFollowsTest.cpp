// What an open panel shows after the instrument changed under it: a preset
// load, a restored state, a host moving parameters, the audio thread's
// readouts moving, a theme change. For every view (each lower tab, and the
// Perform page) the window, redrawn only where something asked for a
// repaint, must show within the pages' tick what a panel freshly built on
// the same state shows. A page that follows a change but forgets to repaint
// what it paints itself, or does not follow at all, differs here.

#include "ui/panel/PanelRig.h"

#include "fx/Chain.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <vector>

namespace panel_follows_test
{

using panelrig::PanelRig;

namespace
{
struct View
{
    const char* name;
    bool perform;
    int tab;
};

const View views[] = { { "MATRIX", false, 0 }, { "ENVELOPES", false, 1 }, { "INPUTS", false, 2 },
                       { "VOICE", false, 3 },  { "EFFECTS", false, 4 },   { "Perform", true, 0 } };

// The view's name stands for it in test listings and failures.
void PrintTo (const View& view, std::ostream* os)
{
    *os << view.name;
}

const std::pair<ui::ThemeName, const char*> themes[] = {
    { ui::ThemeName::Night, "night" }, { ui::ThemeName::Panel, "panel" }, { ui::ThemeName::Vintage, "vintage" }
};

int factoryIndex (OrvoProcessor& processor, const juce::String& name)
{
    for (int i = 0; i < processor.presets.getNumFactoryPresets(); ++i)
        if (processor.presets.getPresetName (i) == name)
            return i;
    ADD_FAILURE() << "no factory preset " << name;
    return 0;
}

// A sound that differs from the one the changes bring on every page: a
// preset with steps, pins and effects on, and the effects in another order.
void setUpOtherSound (OrvoProcessor& processor)
{
    processor.presets.loadPreset (factoryIndex (processor, "Step Pulse"));
    ASSERT_TRUE (processor.fxChain.orderFromString ("dl,rv,tr,ht,fl,ch"));
}

// The panel's tick, with what the framework would deliver in between (the
// attachments' updates from other threads, posted repaints).
void tick (OrvoPanel& panel, int ticks)
{
    for (int i = 0; i < ticks; ++i)
    {
        uirig::pump (1);
        panel.timerCallback();
    }
    uirig::pump (1);
}

// Every parameter the editor shows, moved the way a host's automation would
// (the pad's own trail and the setup switches aside).
void moveEveryParameter (OrvoProcessor& processor)
{
    int i = 0;
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr || ranged->paramID == "joyX" || ranged->paramID == "joyY")
            continue;
        const float value = std::fmod (0.37f + 0.29f * (float) i++, 1.0f);
        ranged->beginChangeGesture();
        ranged->setValueNotifyingHost (value);
        ranged->endChangeGesture();
    }
}

struct Change
{
    const char* name;
    std::function<void (OrvoProcessor&)> apply;
};

// Pixels that differ by more than 8 in a channel, outside the slower areas;
// read through one bitmap each, as whole panels are compared many times over.
int differingOutside (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> all,
                      const std::vector<juce::Rectangle<int>>& slower)
{
    juce::RectangleList<int> areas (all.getIntersection (a.getBounds()).getIntersection (b.getBounds()));
    for (auto area : slower)
        areas.subtract (area);
    const juce::Image::BitmapData pixelsA (a, juce::Image::BitmapData::readOnly), pixelsB (b, juce::Image::BitmapData::readOnly);
    // Rows whose bytes are the same hold no differing pixel: only the others
    // are read pixel by pixel (most of a panel is unchanged, and the colour
    // reads are the slow part).
    const bool sameLayout = a.getFormat() == b.getFormat() && pixelsA.pixelStride == pixelsB.pixelStride;
    int differing = 0;
    for (const auto& area : areas)
        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            if (sameLayout
                && std::memcmp (pixelsA.getPixelPointer (area.getX(), y), pixelsB.getPixelPointer (area.getX(), y),
                                (size_t) (area.getWidth() * pixelsA.pixelStride))
                       == 0)
                continue;
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = pixelsA.getPixelColour (x, y), q = pixelsB.getPixelColour (x, y);
                differing += (! uirig::near (p, q, 8) || std::abs (p.getAlpha() - q.getAlpha()) > 8) ? 1 : 0;
            }
        }
    return differing;
}

/** The window's frames against a fresh panel's. The pages look again every
    second tick (66 ms); the filter section's curve every third (100 ms), and
    the preset bar's plate polls the preset manager every eighth (250 ms):
    each is held to its own period. */
void expectWindowShowsTheInstrument (PanelRig& rig, OrvoPanel& panel, uirig::Screen& screen, const juce::String& shot)
{
    OrvoPanel fresh (*rig.processor);
    fresh.setVisible (true);
    tick (fresh, 8);
    const auto expected = uirig::render (fresh);
    const auto plate = panel.presetBar.getBounds(), curve = panel.filterSection.getBounds();

    const struct
    {
        int ticks;
        std::vector<juce::Rectangle<int>> slower;
        const char* what;
    } periods[] = { { 2, { plate, curve }, "the pages' tick" }, { 1, { plate }, "the filter section's" }, { 5, {}, "the preset bar's" } };
    for (const auto& period : periods)
    {
        tick (panel, period.ticks);
        const auto shown = screen.show();
        const int differing = differingOutside (shown, expected, panel.getLocalBounds(), period.slower);
        EXPECT_EQ (differing, 0) << "within " << period.what << ": see /tmp/" << shot << "-shown.png and -expected.png";
        if (differing != 0)
        {
            uirig::savePng (shown, shot + "-shown.png");
            uirig::savePng (expected, shot + "-expected.png");
            return;
        }
    }
}
} // namespace

// A sound of its own to restore, saved from a processor set up apart.
juce::MemoryBlock otherSoundState()
{
    juce::MemoryBlock state;
    OrvoProcessor other;
    setUpOtherSound (other);
    other.getStateInformation (state);
    return state;
}

struct ThemeAndView
{
    ui::ThemeName theme;
    const char* themeName;
    View view;
};

std::vector<ThemeAndView> everyThemeAndView()
{
    std::vector<ThemeAndView> all;
    for (const auto& [theme, themeName] : themes)
        for (const auto& view : views)
            all.push_back ({ theme, themeName, view });
    return all;
}

// The case's name stands for it in test listings and failures.
void PrintTo (const ThemeAndView& c, std::ostream* os)
{
    *os << c.themeName << "_" << c.view.name;
}

// Each view under each theme has a processor and panel of its own, so each
// pair is a case of its own.
class PanelFollows : public ::testing::TestWithParam<ThemeAndView>
{
};

// One panel per view and theme lives through the changes in turn, each
// from where the one before left the instrument.
TEST_P (PanelFollows, EveryViewShowsALoadARestoreHostMovesAndNewReadoutsWithinATick)
{
    const auto& [theme, themeName, view] = GetParam();
    const juce::MemoryBlock otherState = otherSoundState();

    const Change changes[] = {
        { "preset load", [] (OrvoProcessor& p) { p.presets.loadPreset (factoryIndex (p, "Ladder Bass")); } },
        { "restore",
          [&otherState] (OrvoProcessor& p) {
              // The restored state carries the view on show, as a project saved with it would.
              juce::MemoryBlock state;
              {
                  OrvoProcessor other;
                  other.setStateInformation (otherState.getData(), (int) otherState.getSize());
                  other.view.perform = p.view.perform.load();
                  other.view.lowerTab = p.view.lowerTab.load();
                  other.getStateInformation (state);
              }
              p.setStateInformation (state.getData(), (int) state.getSize());
          } },
        { "host moves", moveEveryParameter },
        { "readouts",
          [] (OrvoProcessor& p) {
              p.published.engineBpm = 100.0f;
              p.published.tempoSource = 2;
              p.published.activeVoiceCount = 7;
          } },
    };

    PanelRig rig (theme);
    rig.processor->view.perform = view.perform;
    rig.processor->view.lowerTab = view.tab;
    setUpOtherSound (*rig.processor);
    auto& panel = rig.open();
    tick (panel, 2);
    uirig::Screen screen (panel);

    for (const auto& change : changes)
    {
        const auto shot = juce::String ("follows-") + themeName + "-" + view.name + "-"
                          + juce::String (change.name).replace (" ", "-");
        SCOPED_TRACE (shot);
        change.apply (*rig.processor);
        expectWindowShowsTheInstrument (rig, panel, screen, shot);
        // The views where a change was first seen missing, kept to look at.
        if ((view.tab == 4 && ! view.perform && juce::String (change.name) == "preset load")
            || (view.perform && juce::String (change.name) == "readouts"))
            uirig::savePng (screen.show(), shot + ".png");
    }
}

INSTANTIATE_TEST_SUITE_P (Views, PanelFollows, ::testing::ValuesIn (everyThemeAndView()));

// Each view's editor is built on a processor of its own, so each view is a
// case of its own.
class PanelFollowsThemes : public ::testing::TestWithParam<View>
{
};

// A theme change builds a new panel in the editor: the window shows it whole,
// on whatever view was up.
TEST_P (PanelFollowsThemes, AThemeChangeShowsTheNewPanelWholeOnEveryView)
{
    const auto& view = GetParam();
    PanelRig rig (ui::ThemeName::Night);
    rig.processor->view.perform = view.perform;
    rig.processor->view.lowerTab = view.tab;
    std::unique_ptr<OrvoEditor> editor (dynamic_cast<OrvoEditor*> (rig.processor->createEditor()));
    ASSERT_NE (editor, nullptr);
    editor->setVisible (true);
    {
        uirig::Screen screen (*editor);
        for (int cycle = 0; cycle < 3; ++cycle)
        {
            editor->getPanel()->cycleTheme();
            uirig::pump();
            auto* panel = dynamic_cast<OrvoPanel*> (editor->getPanel());
            ASSERT_NE (panel, nullptr);
            tick (*panel, 2);
            EXPECT_EQ (uirig::differingPixels (screen.show(), uirig::render (*editor)), 0)
                << "after the change to " << ui::themeSettingText (ui::themeInUse);
        }
    }
    rig.processor->editorBeingDeleted (editor.get());
    editor.reset();
}

INSTANTIATE_TEST_SUITE_P (Views, PanelFollowsThemes, ::testing::ValuesIn (views));

} // namespace panel_follows_test
