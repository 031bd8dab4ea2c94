#include "state/presets/PresetFileName.h"

namespace qv::presets::filename
{
namespace
{
// The framework's legal file name drops these; it also cuts a name at 128
// characters, which can be far more bytes than a file name takes, so the
// cut is made here instead.
const char* const illegalCharacters = "\"#@,;:<>*^|?\\/";

bool isJoiner (juce::juce_wchar c) { return c == 0x200d; }

/** Whether a character belongs to the one before it: a combining mark, a
    variation selector, an emoji modifier or tag, a zero-width joiner, or a
    Hangul vowel or final consonant typed apart. (The character after a
    joiner belongs to the joiner.) */
bool carriesOn (juce::juce_wchar c)
{
    return (c >= 0x0300 && c <= 0x036f) || (c >= 0x1ab0 && c <= 0x1aff) || (c >= 0x1dc0 && c <= 0x1dff)
           || (c >= 0x20d0 && c <= 0x20ff) || (c >= 0xfe20 && c <= 0xfe2f) || (c >= 0xfe00 && c <= 0xfe0f)
           || (c >= 0xe0100 && c <= 0xe01ef) || (c >= 0x1f3fb && c <= 0x1f3ff) || (c >= 0xe0020 && c <= 0xe007f)
           || (c >= 0x1160 && c <= 0x11ff) || isJoiner (c);
}

/** The name without the dots, and the blanks among them, that would hide
    its file. */
juce::String withoutLeadingDots (const juce::String& name)
{
    auto p = name.getCharPointer();
    auto hides = false;
    while (*p == '.' || p.isWhitespace())
        hides = (p.getAndAdvance() == '.') || hides;
    return hides ? juce::String (p) : name;
}

/** The longest start of the text, in whole characters, that takes at most
    the given bytes of UTF-8. */
juce::String cutToBytes (const juce::String& text, size_t bytes)
{
    const auto start = text.getCharPointer();
    auto cut = start; // where the character being read begins
    size_t used = 0;
    juce::juce_wchar previous = 0;
    for (auto p = start; ! p.isEmpty();)
    {
        const auto here = p;
        const auto c = p.getAndAdvance();
        if (! carriesOn (c) && ! isJoiner (previous))
            cut = here;
        used += juce::CharPointer_UTF8::getBytesRequiredFor (c);
        if (used > bytes)
            return juce::String (start, cut);
        previous = c;
    }
    return text;
}
} // namespace

juce::String stemFor (const juce::String& name, const juce::String& extension)
{
    // Trimmed once the characters are gone: a blank that stood behind one
    // ("# Pad") would otherwise start the name, and list it beside "Pad".
    const auto legal = withoutLeadingDots (name.removeCharacters (illegalCharacters).trim());
    const auto room = (size_t) juce::jmax (0, maxBytes - (int) extension.getNumBytesAsUTF8());
    // A cut can leave blanks at the end, which the name itself never has.
    return cutToBytes (legal, room).trimEnd();
}
} // namespace qv::presets::filename
