/*
 * Checks how ui::Keyboard draws in two themes. Under Night it must match the framework's
 * MidiKeyboardComponent pixel for pixel. Under the instrument's Vintage it must paint held and
 * idle white keys, held and idle black keys, and the separators in named palette colours. One
 * MidiKeyboardState with the lowest C and C sharp held feeds both boards, so each image shows a
 * held and an idle key of each colour.
 */
#include "ui/UiRig.h"

#include "ui/foundation/Keyboard.h"
#include "ui/panel/OrvoEditor.h"

namespace keyboard_test
{

TEST (Keyboard, FrameworkLookInNightAndIvoryKeysInVintage)
{
    juce::MidiKeyboardState state;
    state.noteOn (1, 0, 1.0f); // the lowest C held
    state.noteOn (1, 1, 1.0f); // and its sharp

    // Both boards get the same bounds and no scroll buttons, so their images line up pixel for
    // pixel.
    auto draw = [&state] (juce::MidiKeyboardComponent& keys) {
        keys.setScrollButtonsVisible (false);
        keys.setBounds (0, 0, 400, 80);
        return uirig::render (keys);
    };
    {
        uirig::ThemeScope scope (ui::ThemeName::Night);
        ui::Keyboard ours (state, juce::MidiKeyboardComponent::horizontalKeyboard);
        juce::MidiKeyboardComponent framework (state, juce::MidiKeyboardComponent::horizontalKeyboard);
        const auto a = draw (ours), b = draw (framework);
        // Any pixel that differs counts, so one stray pixel fails the test.
        int differing = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0);
    }
    {
        // The hook is installed before the Vintage scope so the palette is built with the
        // instrument's colours; it is cleared right after so later tests start without it.
        OrvoEditor::installVintageCharacter();
        uirig::ThemeScope scope (ui::ThemeName::Vintage);
        ui::setVintageCharacter (nullptr);
        const auto& p = ui::palette();
        ui::Keyboard ours (state, juce::MidiKeyboardComponent::horizontalKeyboard);
        ours.setScrollButtonsVisible (false);
        ours.setBounds (0, 0, 400, 80);
        const auto image = uirig::render (ours);

        // Keys 0 to 3 are C, C sharp, D and D sharp. Sampling 10 px above a white key's bottom
        // stays below where the black keys reach.
        const auto c3 = ours.getRectangleForKey (0), d3 = ours.getRectangleForKey (2), cSharp = ours.getRectangleForKey (1),
                   dSharp = ours.getRectangleForKey (3);
        EXPECT_EQ (image.getPixelAt ((int) c3.getCentreX(), (int) c3.getBottom() - 10), p.keyDown) << "a held white key";
        EXPECT_EQ (image.getPixelAt ((int) d3.getCentreX(), (int) d3.getBottom() - 10), p.ivory) << "an idle white key";
        // A held black key is keyDown darkened by 0.35, not plain keyDown.
        EXPECT_EQ (image.getPixelAt ((int) cSharp.getCentreX(), (int) cSharp.getCentreY()), p.keyDown.darker (0.35f));
        EXPECT_EQ (image.getPixelAt ((int) dSharp.getCentreX(), (int) dSharp.getCentreY()), p.background);
        // The left edge of D is the line between C and D.
        EXPECT_EQ (image.getPixelAt ((int) d3.getX(), (int) d3.getBottom() - 10), p.background) << "the separator";
    }
}

} // namespace keyboard_test
