#include "ui/foundation/DefaultLookAndFeel.h"

namespace ui
{
DefaultLookAndFeel::DefaultLookAndFeel()
{
    lookAndFeel.applyPalette();
    juce::Desktop::getInstance().setDefaultLookAndFeel (&lookAndFeel);
}

DefaultLookAndFeel::~DefaultLookAndFeel()
{
    juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);
}
} // namespace ui
