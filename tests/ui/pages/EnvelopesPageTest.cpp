/*
 * Exercises the envelope page's four columns through a PageRig fixture that owns a parameter tree,
 * envelope telemetry and a tempo the page reads through a lambda. Tests set envelope parameters by
 * id, then drive the page by showing it, calling timerCallback or updating a column's display.
 * They read back which knobs and note-length boxes are enabled or visible, the laid-out bounds,
 * the theme colours and the drawn shape. A knob is found by its upper-cased caption, and its
 * note-length box is the entry at the same index in the column's divisions.
 */
#include "ui/EditorKit.h"

#include "ui/foundation/ComponentProperties.h"
#include "ui/foundation/UserSettings.h"
#include "ui/pages/EnvelopesPage.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace envelopes_page_test
{

namespace
{
using ui::EnvelopesPage;

const char* const pageHelp = "The string rings and dies away by itself. These four envelopes move whatever you pin them "
                             "to on the MATRIX page. Drag the points to change a shape.";

// Fixture holding the page and everything it reads. The members are declared so that tree,
// telemetry and bpm are built before the page that captures them.
struct PageRig
{
    explicit PageRig (int width = 1248, int height = 570)
    {
        page.setSize (width, height);
    }

    /** What the panel does with the help line. */
    void giveHelp()
    {
        ui::styleHelp (page.help, pageHelp);
        page.help.setJustificationType (juce::Justification::centredLeft);
        // Added as a child without being made visible, so whether the line shows is left to the
        // page.
        page.addChildComponent (page.help);
        // Lays out again with the help line present, which takes the bottom 22 px of the page (see
        // the bounds test).
        page.resized();
    }

    EnvelopesPage::Column& column (int n) { return *page.columns[(size_t) n]; }

    ui::LabelledKnob& knob (int n, const char* caption)
    {
        // Captions are compared upper-cased. An unknown caption throws, because a reference cannot
        // be returned empty.
        for (auto& k : column (n).knobs)
            if (k->caption.getText() == juce::String (caption).toUpperCase())
                return *k;
        throw std::runtime_error ("no knob");
    }

    ui::AttachedChoice* box (int n, const char* caption)
    {
        auto& knobs = column (n).knobs;
        // divisions is indexed in step with knobs. A null result means the knob has no note-length
        // box, or that the caption was not found.
        for (size_t i = 0; i < knobs.size(); ++i)
            if (knobs[i]->caption.getText() == juce::String (caption).toUpperCase())
                return column (n).divisions[i].get();
        return nullptr;
    }

    /** Sets envelope n's (0..3) parameter by its id suffix. */
    void setEnv (int n, const juce::String& suffix, float real) { tree.set ("env" + juce::String (n + 1) + suffix, real); }

    /** Shows the page with envelope n an ADSR whose attack is a quarter note
        at 60 BPM (one second), and gives its display, updated. */
    ui::EnvelopeDisplay& showSyncedAdsr (int n)
    {
        page.setVisible (true);
        setEnv (n, "mode", 2.0f); // ADSR
        setEnv (n, "sync", 1.0f);
        setEnv (n, "attackDiv", 9.0f); // 1/4
        // Set before update() so the display, which asks for the tempo through the page's lambda,
        // sees 60 BPM: a quarter note lasts 60 / 60 = 1 s.
        bpm = 60.0;
        auto& display = column (n).display;
        display.update();
        return display;
    }

    uirig::InstrumentTree tree;
    qv::envelope::Telemetry telemetry;
    double bpm = 120.0;
    // The tempo is a callback on this rig, so a later change to bpm is seen at the next display
    // update without rebuilding the page.
    EnvelopesPage page { tree.tree, telemetry, [this] { return bpm; } };
};

const char* const captions[] = { "Delay", "Attack", "Hold/On", "Decay", "Sustain",
                                 "Release", "Off", "Level", "A Curve", "D/R Curve" };
// Captions whose knobs carry a note-length box; when synced, the box replaces the dial.
const std::set<juce::String> timed { "Delay", "Attack", "Hold/On", "Decay", "Release", "Off" };

TEST (EnvelopesPage, GreyingAndNoteLengthsFollowModeAndSync)
{
    const struct
    {
        int mode;
        std::set<juce::String> greyed;
    } table[] = {
        { 0, { "Delay", "Hold/On", "Sustain", "Release", "Off" } },  // AD
        { 1, { "Delay", "Hold/On", "Decay", "Sustain", "Off" } },    // ASR
        { 2, { "Delay", "Hold/On", "Off" } },                        // ADSR
        { 3, { "Delay", "Off" } },                                   // AHDSR
        { 4, { "Hold/On", "Off" } },                                 // DADSR
        { 5, { "Delay", "Sustain", "Release" } },                    // Trapezoid
    };

    PageRig rig;
    rig.page.setVisible (true);
    // Column 3 is the one changed. Column 1 is first set to Trapezoid, so the checks at the end of
    // each pass show that one column's mode does not reach another.
    constexpr int n = 2; // the other columns keep their own state
    rig.setEnv (0, "mode", 5.0f);
    for (const auto& row : table)
        for (bool synced : { false, true })
        {
            SCOPED_TRACE ("mode " + std::to_string (row.mode) + (synced ? " sync" : " free"));
            rig.setEnv (n, "mode", (float) row.mode);
            rig.setEnv (n, "sync", synced ? 1.0f : 0.0f);
            // Applies the new mode and sync at once, without waiting for the page's timer.
            rig.page.timerCallback();

            for (const auto* caption : captions)
            {
                SCOPED_TRACE (caption);
                auto& knob = rig.knob (n, caption);
                const bool greyed = row.greyed.count (caption) > 0;
                const bool hasBox = timed.count (caption) > 0;
                EXPECT_EQ (knob.isEnabled(), ! greyed);
                // A greyed knob is both disabled and drawn translucent.
                EXPECT_EQ (knob.getAlpha() < 1.0f, greyed);
                EXPECT_TRUE (knob.caption.isVisible()); // captions stay over the boxes
                // A timed knob's dial is hidden only while synced, when its box takes its place;
                // untimed knobs keep their dials in both states.
                EXPECT_EQ (knob.knob.isVisible(), ! (synced && hasBox));
                auto* box = rig.box (n, caption);
                ASSERT_EQ (box != nullptr, hasBox);
                if (box != nullptr)
                {
                    EXPECT_EQ (box->isVisible(), synced);
                    EXPECT_EQ (box->isEnabled(), ! greyed);
                }
            }
            // Loop and trigger are usable only in Trapezoid (mode 5).
            EXPECT_EQ (rig.column (n).loop.isEnabled(), row.mode == 5);
            EXPECT_EQ (rig.column (n).trigger.isEnabled(), row.mode == 5);

            // Column 1 stays a free Trapezoid.
            EXPECT_TRUE (rig.column (0).loop.isEnabled());
            EXPECT_TRUE (rig.knob (0, "Attack").knob.isVisible());
            EXPECT_FALSE (rig.knob (0, "Delay").isEnabled());
        }
}

TEST (EnvelopesPage, AModeChangedWhileHiddenIsRightWhenShown)
{
    PageRig rig;
    rig.page.setVisible (false);
    rig.setEnv (1, "mode", 0.0f);
    rig.setEnv (1, "sync", 1.0f);
    // The changes were made while hidden, with no timer tick, so showing the page alone must apply
    // them.
    rig.page.setVisible (true);
    EXPECT_FALSE (rig.knob (1, "Sustain").isEnabled());
    EXPECT_FALSE (rig.knob (1, "Attack").knob.isVisible());
    EXPECT_TRUE (rig.box (1, "Attack")->isVisible());
}

TEST (EnvelopesPage, ColumnsAndTheirGridFollowThePageSize)
{
    PageRig rig (900, 570);
    rig.giveHelp();
    // 900 px across four columns: each 217 wide and starting 227 apart, which leaves 10 px gaps;
    // the height is 570 less the 22 px help line, giving 548.
    const int xs[] = { 0, 227, 454, 681 };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (rig.page.columnBounds[(size_t) i], juce::Rectangle<int> (xs[i], 0, 217, 570 - 22));
    // The help line runs the page's width less 10 px at each side, in the bottom 22 px.
    EXPECT_EQ (rig.page.help.getBounds(), juce::Rectangle<int> (10, 548, 880, 22));

    // 548 px columns: 536 inside, 26 of header, 22 of choices, 6 of gap: 482 for
    // the display and the grid; a display of 130 (at most a third).
    auto& c = rig.column (0);
    EXPECT_EQ (c.mode.getBounds(), juce::Rectangle<int> (6, 32, 123, 22));
    EXPECT_EQ (c.sync.getBounds(), juce::Rectangle<int> (133, 32, 78, 22));
    EXPECT_EQ (c.display.getBounds(), juce::Rectangle<int> (6, 60, 205, 130));

    // Below 240 px for display and grid the display is 80 px high.
    PageRig low (900, 300);
    low.giveHelp();
    EXPECT_EQ (low.column (0).display.getHeight(), 80);

    // 279 px for display and grid: a display of 93 (a third), a grid of 180
    // with cells of 51 x 60: note-length boxes 27 px into their cell, Loop
    // 4 px into the third row and the trigger 30 px below it.
    PageRig small (900, 22 + 12 + 26 + 22 + 6 + 279);
    small.giveHelp();
    auto& s = small.column (0);
    EXPECT_EQ (s.display.getHeight(), 93);
    const int gridTop = s.display.getBottom() + 6;
    EXPECT_EQ (small.knob (0, "Attack").getBounds(), juce::Rectangle<int> (6 + 51, gridTop, 51, 60));
    // The box is inset 3 px at each side of its 51 px cell, hence x 9 + 51 and a width of 45.
    EXPECT_EQ (small.box (0, "Attack")->getBounds(), juce::Rectangle<int> (9 + 51, gridTop + 27, 45, 22));
    // Loop sits in the third column (6 + 2 * 51) and the third row (gridTop + 2 * 60), 4 px in
    // from both.
    EXPECT_EQ (s.loop.getBounds(), juce::Rectangle<int> (6 + 102 + 4, gridTop + 120 + 4, 94, 24));
    EXPECT_EQ (s.trigger.getBounds(), juce::Rectangle<int> (6 + 102 + 4, gridTop + 120 + 34, 94, 22));
}

TEST (EnvelopesPage, UnderVintageWithHelpOffTheLineHidesButKeepsItsRoom)
{
    for (auto theme : { ui::ThemeName::Night, ui::ThemeName::Vintage })
    {
        uirig::ThemeScope scope (theme);
        // helpIsShown is a global setting. It is set back to false at the end of each pass, so
        // every theme starts from the same state.
        ui::helpIsShown = false;
        PageRig rig;
        rig.giveHelp();
        rig.page.setVisible (true);
        EXPECT_EQ (rig.page.help.isVisible(), theme != ui::ThemeName::Vintage);
        // Even when the help line is hidden, the columns keep the 548 px that leaves room for it.
        EXPECT_EQ (rig.page.columnBounds[0].getHeight(), 570 - 22);
        ui::helpIsShown = true;
        // The timer picks up the changed setting; no new layout is needed, because the room was
        // kept.
        rig.page.timerCallback();
        EXPECT_TRUE (rig.page.help.isVisible());
        ui::helpIsShown = false;
    }
}

TEST (EnvelopesPage, DisplaysFollowTheTempoAndTheNewestVoice)
{
    PageRig rig;
    auto& display = rig.showSyncedAdsr (3);
    EXPECT_FLOAT_EQ (display.currentShape().stages[0].seconds, 1.0f);
    EXPECT_EQ (display.currentShape().stages[0].timeLabel, "1/4");
    // No voice has been published yet, so the display draws no trail.
    EXPECT_EQ (display.trailLength(), 0);

    // Publishes one voice with the levels 0.9, 0, 0 and 0.5 for envelopes 1 to 4; after an update
    // the display holds one trail point.
    uirig::publishEnvelopes (rig.telemetry, 0.5f, -1.0f, { 0.9f, 0.0f, 0.0f, 0.5f });
    display.update();
    ASSERT_EQ (display.trailLength(), 1);
    const auto& attack = display.currentSegments()[0];
    EXPECT_NEAR (display.dot().x, (attack.x0 + attack.x1) / 2.0f, 1e-3f);
    // The dot's height comes from envelope 4's own level of 0.5, not from envelope 1's 0.9. Its x
    // is halfway across the attack segment.
    EXPECT_FLOAT_EQ (display.dot().y, display.plot().yOf (0.5f)); // envelope 4's own level

    // Silence clears the trail.
    uirig::publishSilence (rig.telemetry);
    display.update();
    EXPECT_EQ (display.trailLength(), 0);
}

TEST (EnvelopesPage, ColumnsWearTheVioletAndKnobsItsDarkSkirt)
{
    for (auto theme : { ui::ThemeName::Night, ui::ThemeName::Panel, ui::ThemeName::Vintage })
    {
        uirig::ThemeScope scope (theme);
        PageRig rig;
        const auto violet = ui::palette().violet;
        // The skirt colour is stored as an integer component property and is cast back to a 32-bit
        // ARGB colour.
        const auto skirt = (juce::int64) rig.knob (2, "Decay").knob.getProperties()[ui::skirtColourProperty];
        const juce::Colour c ((juce::uint32) skirt);
        // Each channel is violet's channel times 20/29, truncated; a channel of 29 would give 20.
        // Alpha is kept unchanged.
        EXPECT_EQ (c.getRed(), (int) ((float) violet.getRed() * (20.0f / 29.0f)));
        EXPECT_EQ (c.getGreen(), (int) ((float) violet.getGreen() * (20.0f / 29.0f)));
        EXPECT_EQ (c.getBlue(), (int) ((float) violet.getBlue() * (20.0f / 29.0f)));
        EXPECT_EQ (c.getAlpha(), violet.getAlpha());
        EXPECT_EQ (rig.column (1).loop.findColour (juce::TextButton::buttonOnColourId), violet);
        EXPECT_EQ (rig.column (0).display.getTooltip().substring (0, 16), "Drag the handles");
    }
}
} // namespace

// The drawn shape is remade only when one of its inputs moves, and follows
// every one of them: each of the envelope's own parameters and the tempo.
TEST (EnvelopesPage, TheDrawnShapeFollowsEachMovedInputAndOnlyThat)
{
    PageRig rig;
    auto& display = rig.showSyncedAdsr (1);
    // Starting point: a synced ADSR at 60 BPM gives a 1 s attack.
    ASSERT_FLOAT_EQ (display.currentShape().stages[0].seconds, 1.0f);

    struct Case
    {
        const char* what;
        std::function<void()> move;
        float attackSeconds;
        size_t stages;
    };
    // The cases run in order on one display, each building on the one before. An attackSeconds of
    // -1 checks only that the attack differs from the previous shape; stages is the expected
    // number of drawn stages.
    const Case cases[] = {
        { "nothing moved", [] {}, 1.0f, 4 },
        { "the tempo doubles", [&] { rig.bpm = 120.0; }, 0.5f, 4 },
        { "another envelope's attack", [&] { rig.setEnv (2, "attackDiv", 3.0f); }, 0.5f, 4 },
        { "its own note length", [&] { rig.setEnv (1, "attackDiv", 11.0f); }, -1.0f, 4 },
        { "its mode (AD: the attack stays)", [&] { rig.setEnv (1, "mode", 0.0f); }, 2.0f / 3.0f, 2 },
        { "unsynced, its attack time", [&] {
              rig.setEnv (1, "sync", 0.0f);
              rig.setEnv (1, "attack", 0.25f);
          }, 0.25f, 2 },
        { "the tempo, unsynced", [&] { rig.bpm = 90.0; }, 0.25f, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = display.currentShape();
        c.move();
        display.update();
        const auto& shape = display.currentShape();
        EXPECT_EQ (shape.stages.size(), c.stages);
        if (c.attackSeconds >= 0.0f)
            EXPECT_NEAR (shape.stages[0].seconds, c.attackSeconds, 1e-4f);
        else
            EXPECT_NE (shape.stages[0].seconds, before.stages[0].seconds) << "the moved note length was not drawn";
    }
}

} // namespace envelopes_page_test
