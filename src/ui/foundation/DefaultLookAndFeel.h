#pragma once

#include "ui/foundation/Fonts.h"
#include "ui/foundation/PanelLookAndFeel.h"

namespace ui
{
/** The look-and-feel every open editor shares (through a
    juce::SharedResourcePointer): made by the first editor, which makes it
    the desktop default, and gone with the last, which resets the default.
    It also keeps the embedded typefaces alive while editors exist. */
class DefaultLookAndFeel
{
public:
    DefaultLookAndFeel();
    ~DefaultLookAndFeel();

    juce::SharedResourcePointer<fonts::Typefaces> typefaces;
    PanelLookAndFeel lookAndFeel;

private:
    /** The faces found for font names under the previous default look are
        asked for again under the new one. */
    static void forgetFoundTypefaces();
};
} // namespace ui
