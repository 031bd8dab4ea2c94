#pragma once

#include "JuceIncludes.h"

#include <memory>

namespace ui::fonts
{
/** The fonts installed on the machine, as the platform's own font matching
    sees them: fontconfig on Linux, CoreText's cascade from the system font
    on macOS; elsewhere none. Each question asks the system, which takes
    milliseconds: callers keep the answers. Message thread only. */
class InstalledFonts
{
public:
    /** An installed face by the names JUCE can open it with: its family
        names (the first JUCE knows is the one to use) and its style. */
    struct Face
    {
        juce::StringArray families;
        juce::String style;
    };

    InstalledFonts();
    ~InstalledFonts();

    /** The face to draw `character` with: one with outlines (not bitmaps or
        colour images) that maps it, as the system would choose it for
        sans-serif text. On Linux, of the faces that have it, the one that
        maps most of its page of 256 characters, so one script comes from one
        font. The face found for a page answers for the page's other
        characters it maps without asking the system again. No families when
        no installed font has the character. */
    Face faceFor (juce::juce_wchar character);

private:
    struct Platform;
    std::unique_ptr<Platform> platform;

    JUCE_DECLARE_NON_COPYABLE (InstalledFonts)
};
} // namespace ui::fonts
