// The header's live readouts: when each one repaints, what it says, and that
// an idle panel repaints nothing at all.

#include "ui/panel/PanelRig.h"

#include "ui/foundation/ComponentProperties.h"
#include "ui/panel/PanelReadouts.h"

namespace panel_readouts_test
{

using panelrig::PanelRig;

TEST (PanelReadouts, EachReadoutRepaintsOnlyPastItsThreshold)
{
    ui::HeaderReadouts readouts;
    ui::HeaderReading r;
    auto first = readouts.take (r);
    EXPECT_TRUE (first.tempo) << "the first tick always draws the tempo";
    EXPECT_TRUE (first.voices);
    EXPECT_FALSE (first.meter);
    EXPECT_FALSE (first.limiterLight);
    EXPECT_FALSE (readouts.take (r).any()) << "nothing moved";

    // A tempo drifting 0.03 BPM a tick repaints each time the drift since the
    // last repaint passes 0.04.
    const struct
    {
        float bpm;
        int source;
        bool repaint;
    } tempo[] = { { 120.03f, 0, false }, { 120.06f, 0, true }, { 120.09f, 0, false }, { 120.12f, 0, true },
                  { 120.12f, 1, true },  { 120.12f, 1, false }, { 120.12f, 2, true } };
    for (const auto& step : tempo)
    {
        r.bpm = step.bpm;
        r.tempoSource = step.source;
        EXPECT_EQ (readouts.take (r).tempo, step.repaint) << step.bpm << " BPM, source " << step.source;
    }

    // The limiter light: lit on the first tick below 0.999, out on the first without.
    const struct
    {
        float gain;
        bool lit, flips;
    } limiter[] = { { 0.999f, false, false }, { 0.9989f, true, true }, { 0.5f, true, false }, { 1.0f, false, true } };
    for (const auto& step : limiter)
    {
        r.limiterGain = step.gain;
        EXPECT_EQ (readouts.take (r).limiterLight, step.flips) << step.gain;
        EXPECT_EQ (readouts.limiterLit, step.lit) << step.gain;
    }

    // The meter rises at once and falls from full to empty in 34 ticks.
    r.peakLeft = 1.0f;
    r.peakRight = 0.001f; // -60 dBFS: empty
    EXPECT_TRUE (readouts.take (r).meter);
    EXPECT_FLOAT_EQ (readouts.meterLeft, 1.0f);
    EXPECT_FLOAT_EQ (readouts.meterRight, 0.0f);
    r.peakLeft = 0.0f;
    int ticks = 0;
    while (readouts.meterLeft > 0.0f && ticks < 100)
    {
        EXPECT_TRUE (readouts.take (r).meter);
        ++ticks;
    }
    EXPECT_EQ (ticks, 34);
    EXPECT_FALSE (readouts.take (r).meter);

    r.voices = 5;
    EXPECT_TRUE (readouts.take (r).voices);
    EXPECT_FALSE (readouts.take (r).voices);
}

TEST (PanelReadouts, TextsSayTempoSourceAndVoices)
{
    EXPECT_EQ (ui::tempoLineText (120.0f, 0), "120.0 BPM internal");
    EXPECT_EQ (ui::tempoLineText (97.46f, 1), "97.5 BPM host");
    EXPECT_EQ (ui::tempoLineText (140.0f, 2), "140.0 BPM MIDI clock");
    EXPECT_EQ (ui::tempoLineText (140.0f, 9), "140.0 BPM MIDI clock") << "clamped";
    EXPECT_EQ (ui::tempoSourceTag (0), "INT");
    EXPECT_EQ (ui::tempoSourceTag (1), "HOST");
    EXPECT_EQ (ui::tempoSourceTag (-3), "INT");
    EXPECT_EQ (ui::voiceCountText (0), "0 / 23 voices");
    EXPECT_EQ (ui::voiceCountText (5), "5 / 23 voices");
    EXPECT_EQ (ui::voiceCountText (-1), "0 / 23 voices");
}

TEST (PanelReadouts, SevenSegmentDigitsStayInsideTheirWindow)
{
    uirig::ThemeScope scope (ui::ThemeName::Night);
    const auto led = ui::palette().led;
    auto litPixels = [&] (const juce::String& text, juce::Rectangle<int>& bounds) {
        const auto image = uirig::renderWith (80, 40, [&] (juce::Graphics& g) { ui::drawSevenSegment (g, 10.0f, 7.0f, text); },
                                              juce::Colours::black);
        int count = 0;
        bounds = {};
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getBrightness() > led.getBrightness() * 0.5f)
                {
                    ++count;
                    bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : bounds.getUnion ({ x, y, 1, 1 });
                }
        return count;
    };
    juce::Rectangle<int> one, eight, wide;
    const int ones = litPixels ("1", one), eights = litPixels ("8", eight);
    EXPECT_GT (eights, 2 * ones) << "seven segments against two";
    litPixels ("1000.0", wide);
    const juce::Rectangle<int> window (10, 7, 56, 26);
    EXPECT_TRUE (window.contains (wide)) << wide.toString();
    litPixels ("120.0", wide);
    EXPECT_TRUE (window.contains (wide)) << wide.toString();
    EXPECT_NEAR (wide.getCentreX(), window.getCentreX(), 3) << "centred";
}

TEST (PanelReadouts, ThePanelTakesTheLimiterGainAndLightsLimit)
{
    PanelRig rig;
    auto& panel = rig.open();
    const auto& p = ui::palette();
    panel.timerCallback();
    EXPECT_EQ (panel.limit.findColour (juce::TextButton::buttonOnColourId), p.orange.darker (0.2f));

    rig.processor->published.limiterGain = 0.7f;
    panel.timerCallback();
    EXPECT_FLOAT_EQ (rig.processor->published.limiterGain.load(), 1.0f) << "the panel puts back 'no reduction'";
    EXPECT_EQ (panel.limit.findColour (juce::TextButton::buttonOnColourId), p.red);
    panel.timerCallback();
    EXPECT_EQ (panel.limit.findColour (juce::TextButton::buttonOnColourId), p.orange.darker (0.2f));

    rig.processor->published.outputPeak[0] = 1.0f;
    panel.timerCallback();
    EXPECT_FLOAT_EQ (panel.meter.left, 1.0f);
    EXPECT_FLOAT_EQ (panel.meter.right, 0.0f);
}

namespace
{
// Counts what reaches the panel's own surface from any repaint in it.
class RepaintCounter : public juce::CachedComponentImage
{
public:
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++count;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        ++count;
        areas = areas.isEmpty() ? area : areas.getUnion (area);
        return true;
    }
    void releaseResources() override {}

    int count = 0;
    juce::Rectangle<int> areas;
};

// Every timer running in the panel's children (the panel's own is private).
std::vector<juce::Timer*> runningTimers (juce::Component& root)
{
    std::vector<juce::Timer*> timers;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c) {
        if (auto* t = dynamic_cast<juce::Timer*> (&c); t != nullptr && t->isTimerRunning())
            timers.push_back (t);
        for (auto* child : c.getChildren())
            visit (*child);
    };
    for (auto* child : root.getChildren())
        visit (*child);
    return timers;
}
} // namespace

TEST (PanelReadouts, AtRestNoTickRepaintsAnythingInThePanel)
{
    for (auto theme : { ui::ThemeName::Night, ui::ThemeName::Panel, ui::ThemeName::Vintage })
    {
        SCOPED_TRACE (ui::themeSettingText (theme));
        PanelRig rig (theme, true);
        auto& panel = rig.open();
        panel.timerCallback(); // the first tick draws the readouts

        auto* counter = new RepaintCounter();
        panel.setCachedComponentImage (counter);
        counter->count = 0; // setting it repaints once
        const auto timers = runningTimers (panel);
        for (int tick = 0; tick < 10; ++tick)
        {
            panel.timerCallback();
            for (auto* timer : timers)
                timer->timerCallback();
        }
        EXPECT_EQ (counter->count, 0) << "repainted " << counter->areas.toString() << " over " << timers.size() << " timers";

        // The counter does see a readout that moves: one voice repaints the tab row.
        rig.processor->published.activeVoiceCount = 1;
        panel.timerCallback();
        EXPECT_EQ (counter->count, 1) << counter->areas.toString();
        EXPECT_EQ (counter->areas, panel.getLayout().tabRow);
        panel.setCachedComponentImage (nullptr);
    }
}

// The same with every real page shown in turn, the preset bar's poll and the
// knob modulation's poll ticking too: a page's update, the filter section or
// the modulation rings repainting at rest would show here.
TEST (PanelReadouts, AtRestNoPageOrModulationTickRepaintsAnything)
{
    for (auto theme : { ui::ThemeName::Night, ui::ThemeName::Panel, ui::ThemeName::Vintage })
        for (int tab : { 0, 1, 3, 4 })
        {
            SCOPED_TRACE (ui::themeSettingText (theme) + " tab " + juce::String (tab));
            PanelRig rig (theme, true);
            rig.processor->view.lowerTab = tab;
            auto& panel = rig.open();
            const auto timers = runningTimers (panel);
            auto tickAll = [&] {
                panel.timerCallback();
                for (auto* timer : timers)
                    timer->timerCallback();
                panel.getModulationDisplay()->timerCallback();
            };
            tickAll(); // the first ticks lay out and draw what is live
            tickAll();

            auto* counter = new RepaintCounter();
            panel.setCachedComponentImage (counter);
            counter->count = 0;
            for (int tick = 0; tick < 10; ++tick)
                tickAll();
            EXPECT_EQ (counter->count, 0) << "repainted " << counter->areas.toString() << " over " << timers.size()
                                          << " timers";
            panel.setCachedComponentImage (nullptr);
        }
}

namespace
{
// Where the Perform page's tempo painter inks its strip: the page painted
// with it against the page painted without it.
juce::Rectangle<int> tempoInk (ui::PerformPage& page)
{
    const auto with = uirig::render (page);
    const auto painter = page.tempoPainter;
    page.tempoPainter = [] (juce::Graphics&, juce::Rectangle<int>) {};
    const auto without = uirig::render (page);
    page.tempoPainter = painter;
    juce::Rectangle<int> ink;
    for (int y = 0; y < with.getHeight(); ++y)
        for (int x = 0; x < with.getWidth(); ++x)
            if (! uirig::near (with.getPixelAt (x, y), without.getPixelAt (x, y), 8))
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
    return ink;
}

const std::pair<ui::ThemeName, const char*> allThemes[] = {
    { ui::ThemeName::Night, "night" }, { ui::ThemeName::Panel, "panel" }, { ui::ThemeName::Vintage, "vintage" }
};
} // namespace

// With the Perform page up, a MIDI clock taking over (a new tempo and a new
// source) or a source changing alone reaches the page's own readout on the
// next tick, as it reaches the header's: what the window shows is what a
// full paint of the panel shows.
TEST (PanelReadouts, ThePerformPagesTempoFollowsTheClockOnTheNextTick)
{
    const struct
    {
        const char* what;
        float bpm;
        int source;
    } changes[] = { { "MIDI clock at 100 BPM", 100.0f, 2 }, { "the host at the same tempo", 120.0f, 1 } };
    for (const auto& [theme, name] : allThemes)
        for (const auto& change : changes)
        {
            SCOPED_TRACE (juce::String (name) + ": " + change.what);
            PanelRig rig (theme);
            rig.processor->view.perform = true;
            auto& panel = rig.open();
            panel.timerCallback();
            uirig::Screen screen (panel);
            const auto tempoArea = panel.performPage.tempoArea + panel.performPage.getPosition();
            const auto before = screen.show();

            rig.processor->published.engineBpm = change.bpm;
            rig.processor->published.tempoSource = change.source;
            panel.timerCallback();
            const auto shown = screen.show();
            const auto whole = rig.render();
            EXPECT_GT (uirig::differingPixels (before, whole, tempoArea), 20) << "the readout says something new";
            EXPECT_EQ (uirig::differingPixels (shown, whole, tempoArea), 0) << "the window keeps the old tempo";
            EXPECT_EQ (uirig::differingPixels (shown, whole), 0);
        }
}

// The page's readout takes the right end of its strip, as wide as the
// header's: the seven-segment window and its tag in 125 px in Vintage, the
// right-aligned line in 200 px otherwise. Vintage's Morph knob has the plain
// ring; the other themes keep its orange skirt.
TEST (PanelReadouts, ThePerformPagesTempoSitsAtTheRightOfItsStripAndVintageMorphHasThePlainRing)
{
    for (const auto& [theme, name] : allThemes)
    {
        SCOPED_TRACE (name);
        PanelRig rig (theme);
        rig.processor->view.perform = true;
        auto& panel = rig.open();
        panel.timerCallback();
        auto& page = panel.performPage;
        const auto strip = page.tempoArea;
        const bool vintage = theme == ui::ThemeName::Vintage;
        const int width = vintage ? 125 : 200;
        const auto ink = tempoInk (page);
        ASSERT_FALSE (ink.isEmpty());
        EXPECT_GE (ink.getX(), strip.getRight() - width) << ink.toString() << " in " << strip.toString();
        EXPECT_LE (ink.getRight(), strip.getRight()) << ink.toString();
        if (vintage) // the window's bezel starts the readout
            EXPECT_LE (ink.getX(), strip.getRight() - width + 1) << ink.toString();
        else // right-aligned text ends near the strip's end
            EXPECT_GE (ink.getRight(), strip.getRight() - 4) << ink.toString();

        EXPECT_EQ (page.fifthKnob.knob.getProperties().contains (ui::skirtColourProperty), ! vintage);
        EXPECT_TRUE (page.macros[0]->knob.getProperties().contains (ui::skirtColourProperty)) << "the macros keep theirs";
        EXPECT_TRUE (uirig::savePng (rig.render(), juce::String ("perform-") + name + ".png"));
    }
}

} // namespace panel_readouts_test
