#include "ui/foundation/DefaultLookAndFeel.h"

namespace ui
{
DefaultLookAndFeel::DefaultLookAndFeel()
{
    lookAndFeel.applyPalette();
    forgetFoundTypefaces();
    juce::Desktop::getInstance().setDefaultLookAndFeel (&lookAndFeel);
}

DefaultLookAndFeel::~DefaultLookAndFeel()
{
    forgetFoundTypefaces();
    juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);
}

void DefaultLookAndFeel::forgetFoundTypefaces()
{
    // The framework keeps the typeface the default look found for a font
    // name, and plain text takes the first one found, whichever look was the
    // default then: text measured before the first editor opened kept the
    // system's face in the editor's dialogs (a CJK name drew as boxes), and
    // text after the last one closed kept ours. Its glyph cache goes too, as
    // it knows glyphs by font name and size alone. Forgotten before the
    // default changes, so the windows told of the change ask the new look.
    juce::Typeface::clearTypefaceCache();
}
} // namespace ui
