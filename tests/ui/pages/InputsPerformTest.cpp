/*
 * Tests the level meter, the inputs page and the perform page. The meter is driven directly:
 * tick(now) sets its no-input flag, and renders move its shown bar. The pages are laid out at set
 * sizes and their box rectangles compared. In each theme they are also rendered after scope,
 * follower and joystick data is fed through the uirig helpers, and the images are saved as PNGs.
 */
#include "ui/EditorKit.h"

#include "ui/pages/InputsPage.h"
#include "ui/pages/PerformPage.h"

namespace inputs_perform_test
{

namespace
{
// The perform page's fifth knob, shared by both perform tests.
ui::PerformFifthKnob morphKnob() { return { "morph", "Morph", "Morph between pin sets A and B", "MACROS & MORPH" }; }
} // namespace

TEST (LevelMeter, ExactlyAThousandthIsSilenceAndNoInputShowsAfterTwoSeconds)
{
    uirig::ThemeScope theme;
    std::atomic<float> level { 0.001f };
    ui::LevelMeter meter (level, nullptr, juce::Colours::blue);
    struct Step
    {
        juce::uint32 now;
        float level;
        bool noInput;
    };
    // The steps run in order on one meter. A level counts only above 0.001, and no-input returns
    // only after more than 2000 ms without one: 5100 + 2000 = 7100 still counts as input, 7101
    // does not.
    const Step steps[] = {
        { 5000, 0.001f, true },   // never active: no input from the first tick
        { 5100, 0.0011f, false }, // the first tick above 0.001 clears it
        { 7100, 0.001f, false },  // 2000 ms of silence is not yet more than 2000
        { 7101, 0.0f, true },
        { 7200, 0.5f, false },
    };
    for (const auto& s : steps)
    {
        level.store (s.level);
        meter.tick (s.now);
        EXPECT_EQ (meter.noInput, s.noInput) << s.now;
    }
}

TEST (LevelMeter, SegmentsAndTheFallingInBar)
{
    // Below 63 px the meter keeps eight segments; 63 gives 9 and 70 gives 10.
    for (auto [width, segments] : { std::pair<float, int> { 20.0f, 8 }, { 62.0f, 8 }, { 63.0f, 9 }, { 70.0f, 10 } })
        EXPECT_EQ (ui::LevelMeter::segmentsFor (width), segments) << width;

    uirig::ThemeScope theme;
    std::atomic<float> level { 0.1f }, out { 0.5f };
    ui::LevelMeter meter (level, &out, juce::Colours::cyan);
    meter.setBounds (0, 0, 200, 44);
    uirig::render (meter);
    // A level of 0.1 is -20 dB.
    EXPECT_NEAR (meter.shownInput, 2.0f / 3.0f, 1e-4f) << "-20 dB is two thirds of the bar";
    level.store (1.0f);
    uirig::render (meter);
    EXPECT_FLOAT_EQ (meter.shownInput, 1.0f) << "a louder value is taken at once";
    level.store (0.0f);
    uirig::render (meter);
    uirig::render (meter);
    // After jumping to 1.0, the bar falls 0.02 per paint: two renders give 1 - 2 * 0.02 = 0.96.
    EXPECT_NEAR (meter.shownInput, 0.96f, 1e-5f) << "then it falls 0.02 per paint";
}

TEST (LevelMeter, APlainBarFillsAsFarAsItsValue)
{
    uirig::ThemeScope theme (ui::ThemeName::Night);
    std::atomic<float> level { 0.0f }, out { 0.5f };
    const auto colour = juce::Colour (0xff20e0a0);
    ui::LevelMeter meter (level, &out, colour);
    meter.setBounds (0, 0, 230, 44);
    const auto image = uirig::render (meter, ui::palette().background);
    // OUT row: y 6 + 13.5 + 5 .. ; bar from x 37 across 186 px, half lit.
    const int lit = uirig::countNear (image, colour, 8, { 37, 28, 186, 6 });
    // Lit pixels per row must be within 4 columns of 93, half of 186.
    EXPECT_NEAR (lit / 6.0, 93.0, 4.0);
}

TEST (InputsPage, AFollowerFilterSwitchedOffGreysOnlyItsFreq)
{
    uirig::ThemeScope theme;
    uirig::InstrumentTree instrument;
    std::array<qv::follower::Detector, 3> followers;
    std::atomic<float> external { 0.0f };
    ui::InputsPage page (instrument.tree, followers, external, "help");
    page.setBounds (0, 0, 1000, 260);
    // Filter 0 greys only this follower's frequency knob; the bus and the external gain stay
    // enabled for every filter value tried.
    for (int filter : { 0, 1, 3 })
    {
        instrument.set ("fol2filter", (float) filter);
        page.update();
        EXPECT_EQ (page.columns[1]->frequency.isEnabled(), filter != 0) << filter;
        EXPECT_TRUE (page.columns[1]->bus.isEnabled());
        EXPECT_TRUE (page.externalGain.isEnabled());
    }
    // In integer division (1000 - 30) / 4 = 242, and the meter is 12 narrower: 230.
    EXPECT_EQ (page.columns[0]->meter.getWidth(), (1000 - 30) / 4 - 12);
    EXPECT_EQ (page.externalMeter.getHeight(), 24);
    // The external meter was given no output level, so it has no OUT row.
    EXPECT_TRUE (page.externalMeter.output == nullptr);
}

TEST (PerformPage, LayoutAtThreeSizesAndTheTempoStrip)
{
    uirig::ThemeScope theme;
    uirig::InstrumentTree instrument;
    // A scope source that returns no samples.
    ui::PerformPage page (instrument.tree, [] (float*, int) { return 0; }, "STRING", "delay line, newest note", "joyX", "joyY", morphKnob());
    struct Case
    {
        int w, h;
        juce::Rectangle<int> macro, joystick, scope;
    };
    // The macro strip is the bottom third of the height (220 of 660, 100 of 300), and the top row
    // is the area above it less 12 px. A wide page gets a square joystick of that height at the
    // right; a narrow one gives it half the width. The scope takes what is left, less a 12 px gap.
    const Case cases[] = {
        { 1200, 660, { 0, 440, 1200, 220 }, { 772, 0, 428, 428 }, { 0, 0, 760, 428 } }, // wide: square joystick of side Tb
        { 300, 660, { 0, 440, 300, 220 }, { 150, 0, 150, 428 }, { 0, 0, 138, 428 } },   // narrow: W/2 wide
        { 1200, 300, { 0, 200, 1200, 100 }, { 1012, 0, 188, 188 }, { 0, 0, 1000, 188 } }, // 300 high: a 100 px strip
    };
    for (const auto& c : cases)
    {
        page.setBounds (0, 0, c.w, c.h);
        EXPECT_EQ (page.macroBox, c.macro);
        EXPECT_EQ (page.joystickBox, c.joystick);
        EXPECT_EQ (page.scopeBox, c.scope);
        // The scope component is inset 14 px at each side, 32 px from the top and 14 px from the
        // bottom of its box.
        EXPECT_EQ (page.scope.getBounds(), juce::Rectangle<int> (14, 32, c.scope.getWidth() - 28, c.scope.getHeight() - 46));
    }
    const int before = page.scope.getHeight();
    juce::Rectangle<int> painted;
    page.tempoPainter = [&painted] (juce::Graphics& g, juce::Rectangle<int> area) {
        painted = area;
        g.setColour (juce::Colours::magenta);
        g.fillRect (area);
    };
    page.resized();
    // Installing a tempo painter reserves a strip that takes 34 px from the scope; the strip
    // itself is 26 px high.
    EXPECT_EQ (page.scope.getHeight(), before - 34);
    const auto image = uirig::render (page);
    EXPECT_EQ (painted, page.tempoArea);
    EXPECT_EQ (painted.getHeight(), 26);
    // The painter filled most of the tempo area: more than 20 rows' worth of its width came out
    // magenta.
    EXPECT_GT (uirig::countNear (image, juce::Colours::magenta, 2, page.tempoArea), page.tempoArea.getWidth() * 20);
}

TEST (PerformPage, AndInputsPageDrawInEveryTheme)
{
    for (auto theme : { ui::ThemeName::Night, ui::ThemeName::Panel, ui::ThemeName::Vintage })
    {
        uirig::ThemeScope scope (theme);
        uirig::InstrumentTree instrument;
        qv::JoystickRecorder recorder;
        qv::ScopeBuffer buffer;
        uirig::publishScopePeriod (buffer, 200, 0.6f);
        std::array<qv::follower::Detector, 3> followers;
        uirig::publishFollowerLevel (followers[0], 0.7f);
        uirig::publishFollowerLevel (followers[2], 0.3f);
        std::atomic<float> external { 0.25f };
        instrument.set ("fol1filter", 1.0f);

        ui::PerformPage page (instrument.tree, [&buffer] (float* out, int) { return buffer.read (out); }, "STRING",
                              "delay line, newest note", "joyX", "joyY", morphKnob());
        page.joystick.setRecorder (recorder);
        page.tempoPainter = [] (juce::Graphics& g, juce::Rectangle<int> area) {
            g.setColour (ui::palette().traceDim);
            g.drawText ("120.0 BPM", area, juce::Justification::centredLeft);
        };
        page.setBounds (0, 0, 1100, 620);
        uirig::publishTake (recorder, uirig::circleTake (200), true);
        uirig::publishJoystickOutput (recorder, 0.42f, 0.0f);
        instrument.set ("joyX", 0.3f);
        // Four ticks let the joystick follow the recorder and the scope take frames before the
        // page is rendered.
        for (int tick = 0; tick < 4; ++tick)
        {
            page.joystick.timerCallback();
            page.scope.takeFrame();
        }
        const auto name = ui::themeSettingText (theme);
        const auto image = uirig::render (page, ui::palette().background);
        uirig::savePng (image, "pages2-perform-" + name + ".png");
        // The scope's core trace and the joystick's knob are on screen.
        EXPECT_GT (uirig::countNear (image, ui::palette().phosphor, 110, page.scope.getBounds()), 100) << name;

        ui::InputsPage inputs (instrument.tree, followers, external, "Followers turn the loudness of incoming audio into control signals for the matrix.");
        inputs.setBounds (0, 0, 1100, 260);
        for (auto& c : inputs.columns)
            c->meter.tick (5000);
        inputs.externalMeter.tick (5000);
        uirig::savePng (uirig::render (inputs, ui::palette().background), "pages2-inputs-" + name + ".png");
        EXPECT_FALSE (inputs.columns[0]->meter.noInput);
        EXPECT_TRUE (inputs.columns[1]->meter.noInput) << "follower 2 hears nothing";
    }
}

} // namespace inputs_perform_test
