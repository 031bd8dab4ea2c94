#include "ui/foundation/InstalledFonts.h"

#include <vector>

#if JUCE_LINUX || JUCE_BSD
 #include <fontconfig/fontconfig.h>
#elif JUCE_MAC
 #include <CoreText/CoreText.h>
#endif

namespace ui::fonts
{
#if JUCE_LINUX || JUCE_BSD

namespace
{
juce::StringArray stringsOf (FcPattern* pattern, const char* object)
{
    juce::StringArray result;
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString (pattern, object, i, &value) == FcResultMatch; ++i)
        if (value != nullptr)
            result.add (juce::String::fromUTF8 (reinterpret_cast<const char*> (value)));
    return result;
}

bool flagOf (FcPattern* pattern, const char* object, bool otherwise)
{
    FcBool value = FcFalse;
    return FcPatternGetBool (pattern, object, 0, &value) == FcResultMatch ? value == FcTrue : otherwise;
}

/** A face fontconfig sorted for a character, with what it maps. */
struct FontconfigFace
{
    FcCharSet* characters; // owned
    InstalledFonts::Face face;
};
} // namespace

struct InstalledFonts::Platform
{
    ~Platform()
    {
        for (auto& known : named)
            FcCharSetDestroy (known.characters);
    }

    Face faceFor (juce::juce_wchar character)
    {
        for (const auto& known : named)
            if (FcCharSetHasChar (known.characters, (FcChar32) character))
                return known.face;

        if (FcInit() != FcTrue)
            return {};

        // The sans-serif faces first, as the desktop would choose them for
        // this character; every face in the order fontconfig prefers.
        auto* pattern = FcPatternCreate();
        auto* wanted = FcCharSetCreate();
        FcCharSetAddChar (wanted, (FcChar32) character);
        FcPatternAddCharSet (pattern, FC_CHARSET, wanted);
        FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> ("sans-serif"));
        FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute (pattern);

        Face found;
        FcResult result = FcResultNoMatch;
        if (auto* sorted = FcFontSort (nullptr, pattern, FcFalse, nullptr, &result))
        {
            for (int i = 0; i < sorted->nfont && found.families.isEmpty(); ++i)
            {
                auto* font = sorted->fonts[i];
                FcCharSet* characters = nullptr;
                if (FcPatternGetCharSet (font, FC_CHARSET, 0, &characters) != FcResultMatch
                    || ! FcCharSetHasChar (characters, (FcChar32) character)
                    || ! flagOf (font, FC_OUTLINE, false) || flagOf (font, FC_COLOR, false))
                    continue;
                found.families = stringsOf (font, FC_FAMILY);
                const auto styles = stringsOf (font, FC_STYLE);
                found.style = styles.isEmpty() ? juce::String ("Regular") : styles[0];
                if (! found.families.isEmpty())
                    named.push_back ({ FcCharSetCopy (characters), found });
            }
            FcFontSetDestroy (sorted);
        }
        FcCharSetDestroy (wanted);
        FcPatternDestroy (pattern);
        return found;
    }

    std::vector<FontconfigFace> named;
};

#elif JUCE_MAC

namespace
{
template <typename Ref>
struct Owned
{
    explicit Owned (Ref r) : ref (r) {}
    ~Owned()
    {
        if (ref != nullptr)
            CFRelease (ref);
    }
    Owned (Owned&& other) noexcept : ref (other.ref) { other.ref = nullptr; }
    Owned (const Owned&) = delete;
    Owned& operator= (const Owned&) = delete;
    Ref ref;
};

/** The character as UTF-16, and how many units it takes. */
CFIndex utf16Of (juce::juce_wchar character, UniChar (&units)[2])
{
    if (character < 0x10000)
    {
        units[0] = (UniChar) character;
        return 1;
    }
    const auto v = character - 0x10000;
    units[0] = (UniChar) (0xD800 + (v >> 10));
    units[1] = (UniChar) (0xDC00 + (v & 0x3FF));
    return 2;
}

bool drawsWithOutlines (CTFontRef font, juce::juce_wchar character)
{
    UniChar units[2] {};
    const auto count = utf16Of (character, units);
    CGGlyph glyphs[2] {};
    return CTFontGetGlyphsForCharacters (font, units, glyphs, count)
           && (CTFontGetSymbolicTraits (font) & kCTFontTraitColorGlyphs) == 0;
}
} // namespace

struct InstalledFonts::Platform
{
    Face faceFor (juce::juce_wchar character)
    {
        for (const auto& known : named)
            if (drawsWithOutlines (known.first.ref, character))
                return known.second;

        // CoreText's own cascade from the system font: what a native text
        // field would draw the character with.
        Owned<CTFontRef> system (CTFontCreateUIFontForLanguage (kCTFontUIFontSystem, 12.0, nullptr));
        UniChar units[2] {};
        const auto count = utf16Of (character, units);
        Owned<CFStringRef> text (CFStringCreateWithCharacters (kCFAllocatorDefault, units, count));
        if (system.ref == nullptr || text.ref == nullptr)
            return {};
        Owned<CTFontRef> font (CTFontCreateForString (system.ref, text.ref, CFRangeMake (0, count)));
        if (font.ref == nullptr || ! drawsWithOutlines (font.ref, character))
            return {};

        Owned<CFStringRef> family (CTFontCopyFamilyName (font.ref));
        Owned<CFStringRef> style (CTFontCopyName (font.ref, kCTFontStyleNameKey));
        const auto familyName = family.ref != nullptr ? juce::String::fromCFString (family.ref) : juce::String();
        // Hidden system faces (".SF NS") cannot be opened by name, and the
        // last-resort face draws only boxes.
        if (familyName.isEmpty() || familyName.startsWithChar ('.') || familyName == "LastResort")
            return {};

        Face found { juce::StringArray (familyName), style.ref != nullptr ? juce::String::fromCFString (style.ref) : "Regular" };
        named.emplace_back (std::move (font), found);
        return found;
    }

    std::vector<std::pair<Owned<CTFontRef>, Face>> named;
};

#else

struct InstalledFonts::Platform
{
    Face faceFor (juce::juce_wchar) { return {}; }
};

#endif

InstalledFonts::InstalledFonts() : platform (std::make_unique<Platform>()) {}
InstalledFonts::~InstalledFonts() = default;

InstalledFonts::Face InstalledFonts::faceFor (juce::juce_wchar character) { return platform->faceFor (character); }
} // namespace ui::fonts
