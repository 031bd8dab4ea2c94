/*
 * Tests the two-filter section. A filter whose type is 0 greys its own cutoff, resonance, drive
 * and morph knobs, both right after construction and within one timer tick. The selectors, routing
 * and character controls never grey. The file also checks the row layout, and that the section's
 * own paint draws a bracket over the character knobs in each theme.
 */
#include "ui/EditorKit.h"

#include "ui/pages/displays/FilterSection.h"

namespace filter_section_test
{

namespace
{
// Collects the parameter ids of greyed filter knobs in filter order. Any other greyed control is
// tagged "never greyed:", so it shows up as a mismatch against the expected string.
juce::StringArray greyedKnobs (ui::FilterSection& s)
{
    juce::StringArray names;
    for (size_t n = 0; n < 2; ++n)
        for (auto* knob : { s.cutoffs[n].get(), s.resonances[n].get(), s.drives[n].get(), s.morphs[n].get() })
            if (! knob->isEnabled())
                names.add (knob->parameterId);
    for (auto* c : std::initializer_list<juce::Component*> { s.types[0].get(), s.types[1].get(), &s.routing, &s.balance,
                                                             &s.characterDrive, &s.characterDrift, &s.characterAge, &s.era })
        if (! c->isEnabled())
            names.add ("never greyed: " + c->getTitle());
    return names;
}
} // namespace

TEST (FilterSection, AFilterSwitchedOffGreysItsOwnFourKnobs)
{
    uirig::ThemeScope scope;
    uirig::InstrumentTree instrument;
    struct Case
    {
        float f1, f2;
        const char* greyed;
    };
    // Type 0 greys that filter's four knobs; the other types tried (1 to 4) leave them enabled.
    const Case cases[] = {
        { 1, 1, "" },
        { 1, 0, "f2cutoff f2res f2drive f2morph" },
        { 0, 3, "f1cutoff f1res f1drive f1morph" },
        { 0, 0, "f1cutoff f1res f1drive f1morph f2cutoff f2res f2drive f2morph" },
        { 4, 2, "" },
    };
    for (const auto& c : cases)
    {
        instrument.set ("f1type", c.f1);
        instrument.set ("f2type", c.f2);
        // Right after construction, before any timer tick...
        ui::FilterSection fresh (instrument.tree);
        EXPECT_EQ (greyedKnobs (fresh).joinIntoString (" "), c.greyed) << c.f1 << " " << c.f2;
    }

    // ...and within a tick of a change.
    ui::FilterSection section (instrument.tree);
    instrument.set ("f2type", 0);
    section.timerCallback();
    EXPECT_EQ (greyedKnobs (section).joinIntoString (" "), "f2cutoff f2res f2drive f2morph");
    instrument.set ("f2type", 3);
    section.timerCallback();
    EXPECT_EQ (greyedKnobs (section).joinIntoString (" "), "");
}

TEST (FilterSection, RowsTakeAThirdEachAndRoutingTheRemainder)
{
    uirig::ThemeScope scope;
    uirig::InstrumentTree instrument;
    ui::FilterSection s (instrument.tree);
    s.setBounds (0, 0, 500, 301);
    // At 301 px high there are three rows of 100, and the spare pixel goes to the last (routing)
    // row, which is 101 high. A 100 px selector column sits on the left, followed by knob columns
    // of 100.
    EXPECT_EQ (s.cutoffs[0]->getBounds(), juce::Rectangle<int> (100, 0, 100, 100));
    EXPECT_EQ (s.morphs[1]->getBounds(), juce::Rectangle<int> (400, 100, 100, 100));
    EXPECT_EQ (s.balance.getBounds(), juce::Rectangle<int> (100, 200, 80, 101)) << "the remainder goes to ROUTING";
    EXPECT_EQ (s.era.getBounds(), juce::Rectangle<int> (420, 200, 80, 101));
    // Selectors sit 2 px in from their column and 24 px down their row.
    EXPECT_EQ (s.types[0]->getBounds(), juce::Rectangle<int> (2, 24, 96, 24));
    EXPECT_EQ (s.routing.getBounds(), juce::Rectangle<int> (2, 224, 96, 24));

    // 80 px is narrower than the 100 px selector column, so the knobs and character controls get
    // zero width.
    s.setBounds (0, 0, 80, 90);
    EXPECT_EQ (s.cutoffs[0]->getWidth(), 0) << "narrower than the selector column: no room for knobs";
    EXPECT_EQ (s.era.getWidth(), 0);
}

TEST (FilterSection, EachThemeDrawsTitlesAndTheCharacterBracket)
{
    for (auto [theme, name] : { std::pair { ui::ThemeName::Night, "night" }, std::pair { ui::ThemeName::Panel, "panel" },
                                std::pair { ui::ThemeName::Vintage, "vintage" } })
    {
        uirig::ThemeScope scope (theme);
        uirig::InstrumentTree instrument;
        instrument.set ("f2type", 0);
        ui::FilterSection section (instrument.tree);
        section.setLookAndFeel (&scope.look);
        section.setBounds (0, 0, 560, 330);
        const auto image = uirig::render (section, ui::palette().background);
        EXPECT_TRUE (uirig::savePng (image, juce::String ("pages-filter-") + name + ".png"));
        EXPECT_GT (uirig::inkedPixels (image, { 0, 0, 100, 18 }), 0) << "FILTER 1";
        // The bracket over the character knobs (the section's own paint, under its children).
        const auto drive = section.characterDrive.getBounds();
        // Paints the section alone, without its children, so only its own bracket lines are
        // counted.
        const auto own = uirig::renderWith (560, 330, [&] (juce::Graphics& g) { section.paint (g); });
        // In the bracket's 1 px row, 3 px above the drive knob, there are 100 outline pixels
        // starting 6 px in, and none in the first 6 px.
        EXPECT_EQ (uirig::countNear (own, ui::palette().outline, 10, { drive.getX() + 6, drive.getY() - 3, 100, 1 }), 100);
        EXPECT_EQ (uirig::countNear (own, ui::palette().outline, 10, { drive.getX(), drive.getY() - 3, 6, 1 }), 0);
        section.setLookAndFeel (nullptr);
    }
}

} // namespace filter_section_test
