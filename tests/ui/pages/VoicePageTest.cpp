/*
 * Tests the voice page through a Page fixture that builds it at 1248 x 570 inside a theme scope.
 * The fixture reports which of the page's fourteen controls are greyed, by short names. Cases set
 * voiceMode, unison, mpe and vibOn, run one timerCallback and compare the greyed set. Other tests
 * check that showing the page applies changes made while hidden, when the help line shows, the
 * laid-out bounds at full and tiny sizes, and the rose plates drawn in each theme.
 */
#include "ui/EditorKit.h"

#include "ui/foundation/UserSettings.h"
#include "ui/pages/VoicePage.h"

namespace voice_page_test
{

namespace
{
const char* const helpText = "Poly: each note has its own string (up to 23).";

// The theme scope is declared first, so the theme is set before the page is built; the page comes
// last, after the tree it reads.
struct Page
{
    Page()
    {
        page.setBounds (0, 0, 1248, 570);
        page.setVisible (true);
    }

    /** The controls that are greyed, by name. */
    juce::StringArray greyed()
    {
        auto& p = page;
        // Each control paired with the short name used in the expected strings below.
        const std::pair<juce::Component*, const char*> controls[] = {
            { &p.voiceMode, "mode" },     { &p.restrike, "restrike" },   { &p.unison, "unison" },
            { &p.bendRange, "bend" },     { &p.mpeBendRange, "noteBend" }, { &p.glide, "glide" },
            { &p.unisonDetune, "detune" }, { &p.unisonWidth, "width" },   { &p.vibRate, "rate" },
            { &p.vibDepth, "depth" },     { &p.vibFade, "fade" },       { &p.mpe, "mpe" },
            { &p.vibOn, "on" },           { &p.vibWheel, "wheel" },
        };
        juce::StringArray names;
        for (const auto& [c, name] : controls)
            if (! c->isEnabled())
                names.add (name);
        return names;
    }

    uirig::ThemeScope scope;
    uirig::InstrumentTree instrument;
    ui::VoicePage page { instrument.tree, helpText };
};
} // namespace

TEST (VoicePage, GreysWhatTheModesLeaveUnused)
{
    struct Case
    {
        float voiceMode, unison, mpe, vibOn;
        const char* greyed;
    };
    // Restrike is greyed in modes 1 and 2, and glide only in mode 0. A unison above 0 frees detune
    // and width, MPE frees note bend, and vibOn frees rate, depth, fade and wheel. So the all-zero
    // case greys everything those switches gate, plus glide.
    const Case cases[] = {
        { 0, 0, 0, 0, "noteBend glide detune width rate depth fade wheel" },
        { 1, 0, 0, 0, "restrike noteBend detune width rate depth fade wheel" },
        { 2, 0, 0, 0, "restrike noteBend detune width rate depth fade wheel" },
        { 0, 1, 0, 0, "noteBend glide rate depth fade wheel" },
        { 0, 7, 1, 0, "glide rate depth fade wheel" },
        { 0, 0, 1, 1, "glide detune width" },
        { 2, 3, 1, 1, "restrike" },
    };
    Page p;
    for (const auto& c : cases)
    {
        p.instrument.set ("voiceMode", c.voiceMode);
        p.instrument.set ("unison", c.unison);
        p.instrument.set ("mpe", c.mpe);
        p.instrument.set ("vibOn", c.vibOn);
        p.page.timerCallback(); // within one page-timer tick
        // Both lists are sorted, so the order in which controls are checked does not matter.
        auto expected = juce::StringArray::fromTokens (c.greyed, " ", "");
        auto greyed = p.greyed();
        expected.sort (false);
        greyed.sort (false);
        EXPECT_EQ (greyed, expected) << "mode " << c.voiceMode << " unison " << c.unison << " mpe " << c.mpe << " vib " << c.vibOn;
    }
}

TEST (VoicePage, GreyingIsRightWhenShownAfterAChangeWhileHidden)
{
    Page p;
    p.page.setVisible (false);
    p.instrument.set ("voiceMode", 1);
    // The page still shows mode 0's greying, because a hidden page is not polled.
    EXPECT_FALSE (p.page.glide.isEnabled()) << "hidden: not polled";
    p.page.setVisible (true);
    // Showing applies mode 1 at once: glide becomes enabled and restrike greyed.
    EXPECT_TRUE (p.page.glide.isEnabled());
    EXPECT_FALSE (p.page.restrike.isEnabled());
}

TEST (VoicePage, HelpShowsExceptInVintageWithHelpOff)
{
    const bool saved = ui::helpIsShown;
    ui::helpIsShown = false;
    Page p;
    EXPECT_EQ (p.page.help.getText(), helpText);
    EXPECT_TRUE (p.page.help.isVisible());
    ui::setTheme (ui::ThemeName::Vintage);
    // The theme switch takes effect at the next tick; under Vintage with help off, the line hides.
    p.page.timerCallback();
    EXPECT_FALSE (p.page.help.isVisible());
    ui::helpIsShown = true;
    p.page.timerCallback();
    EXPECT_TRUE (p.page.help.isVisible());
    ui::helpIsShown = saved;
}

TEST (VoicePage, LaysOutFourBoxesAndNeverNegativeSizes)
{
    Page p;
    // 1248 wide: left column 619, the right from 629; the knobs sit right of the 170 px choices.
    EXPECT_EQ (p.page.voiceMode.getBounds(), juce::Rectangle<int> (10, 70, 170, 22));
    EXPECT_EQ (p.page.restrike.getBounds(), juce::Rectangle<int> (10, 114, 170, 22));
    EXPECT_EQ (p.page.glide.getBounds(), juce::Rectangle<int> (196, 54, 96, 110));
    EXPECT_EQ (p.page.unison.getBounds(), juce::Rectangle<int> (639, 70, 170, 22));
    EXPECT_EQ (p.page.unisonWidth.getBounds(), juce::Rectangle<int> (921, 54, 96, 110));
    EXPECT_EQ (p.page.mpe.getBounds(), juce::Rectangle<int> (10, 254, 90, 22));
    EXPECT_EQ (p.page.mpeBendRange.getBounds(), juce::Rectangle<int> (10, 298, 170, 22));
    EXPECT_EQ (p.page.vibOn.getBounds(), juce::Rectangle<int> (639, 254, 90, 22));
    EXPECT_EQ (p.page.vibWheel.getBounds(), juce::Rectangle<int> (639, 288, 90, 22));
    EXPECT_EQ (p.page.vibRate.getBounds(), juce::Rectangle<int> (745, 244, 96, 96));
    // The help text takes the rest of the page below the boxes: 6 px in at each side, from y 362
    // down to 570.
    EXPECT_EQ (p.page.help.getBounds(), juce::Rectangle<int> (6, 362, 1236, 208));

    // A page far too small for its layout. Every child must still get a size of zero or more; the
    // MPE switch keeps its fixed 90 px, and the mode choice shrinks to nothing.
    p.page.setBounds (0, 0, 30, 20);
    for (auto* c : p.page.getChildren())
    {
        EXPECT_GE (c->getWidth(), 0);
        EXPECT_GE (c->getHeight(), 0);
    }
    EXPECT_EQ (p.page.mpe.getWidth(), 90) << "the MPE switch keeps its width";
    EXPECT_EQ (p.page.voiceMode.getWidth(), 0);
}

TEST (VoicePage, EachThemeDrawsItsFourRosePlates)
{
    for (auto [theme, name] : { std::pair { ui::ThemeName::Night, "night" }, std::pair { ui::ThemeName::Panel, "panel" },
                                std::pair { ui::ThemeName::Vintage, "vintage" } })
    {
        uirig::ThemeScope scope (theme);
        uirig::InstrumentTree instrument;
        instrument.set ("vibOn", 1);
        instrument.set ("voiceMode", 2);
        ui::VoicePage page (instrument.tree, "Poly: each note has its own string (up to 23). Re-striking a note that still "
                                             "rings either plucks the same string again (Re-excite) or takes a new one while "
                                             "the old one rings out (New Voice). Mono: one string, plucked by every note, "
                                             "gliding to it. Legato: a note played while another key is held only moves the "
                                             "string's pitch (a hammer-on); Glide sets how long that takes. Unison plays each "
                                             "note on several detuned strings.");
        // The scope's look-and-feel is used for drawing and removed again at the end of each pass.
        page.setLookAndFeel (&scope.look);
        page.setBounds (0, 0, 1248, 570);
        page.setVisible (true);
        const auto image = uirig::render (page, ui::palette().background);
        EXPECT_TRUE (uirig::savePng (image, juce::String ("pages-voice-") + name + ".png"));
        // A 600 x 20 strip at the top of each of the four boxes must hold more than 20 rose
        // pixels.
        for (auto area : { juce::Rectangle<int> (10, 10, 600, 20), juce::Rectangle<int> (639, 10, 600, 20),
                           juce::Rectangle<int> (10, 210, 600, 20), juce::Rectangle<int> (639, 210, 600, 20) })
            EXPECT_GT (uirig::countNear (image, ui::palette().rose, 40, area), 20) << name;
        // The captions are drawn above their boxes.
        EXPECT_GT (uirig::inkedPixels (image, { 10, 54, 170, 14 }), 0);
        page.setLookAndFeel (nullptr);
    }
}

} // namespace voice_page_test
