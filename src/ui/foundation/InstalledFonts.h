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

    /** The face the system would draw `character` with: one with outlines
        (not bitmaps or colour images) that maps the character, preferring a
        face this object has named before, so a run of text keeps one look.
        No families when no installed font has the character. */
    Face faceFor (juce::juce_wchar character);

private:
    struct Platform;
    std::unique_ptr<Platform> platform;

    JUCE_DECLARE_NON_COPYABLE (InstalledFonts)
};
} // namespace ui::fonts
