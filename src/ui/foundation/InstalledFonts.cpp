#include "ui/foundation/InstalledFonts.h"

#include <map>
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

/** The 256 characters around one, from the start of its page. */
FcCharSet* pageOf (juce::juce_wchar character)
{
    auto* page = FcCharSetCreate();
    const auto first = (FcChar32) character & ~(FcChar32) 0xFF;
    for (FcChar32 c = first; c < first + 0x100; ++c)
        FcCharSetAddChar (page, c);
    return page;
}
} // namespace

struct InstalledFonts::Platform
{
    ~Platform()
    {
        for (auto& known : pages)
            FcCharSetDestroy (known.second.characters);
    }

    Face faceFor (juce::juce_wchar character)
    {
        const auto page = character >> 8;
        if (const auto known = pages.find (page); known != pages.end())
            if (FcCharSetHasChar (known->second.characters, (FcChar32) character))
                return known->second.face;

        if (FcInit() != FcTrue)
            return {};

        // Every face that maps the character with outlines, in the order the
        // desktop would prefer them for sans-serif text; of those the one
        // that maps most of the character's page, so that the characters of
        // one script come from one font (a symbol font that also has a few
        // ideographs does not draw those few in the middle of a CJK name).
        auto* pattern = FcPatternCreate();
        auto* wanted = FcCharSetCreate();
        FcCharSetAddChar (wanted, (FcChar32) character);
        FcPatternAddCharSet (pattern, FC_CHARSET, wanted);
        FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> ("sans-serif"));
        FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute (pattern);
        auto* neighbours = pageOf (character);

        Known best { nullptr, {} };
        FcChar32 bestCoverage = 0;
        FcResult result = FcResultNoMatch;
        if (auto* sorted = FcFontSort (nullptr, pattern, FcFalse, nullptr, &result))
        {
            for (int i = 0; i < sorted->nfont; ++i)
            {
                auto* font = sorted->fonts[i];
                FcCharSet* characters = nullptr;
                if (FcPatternGetCharSet (font, FC_CHARSET, 0, &characters) != FcResultMatch
                    || ! FcCharSetHasChar (characters, (FcChar32) character)
                    || ! flagOf (font, FC_OUTLINE, false) || flagOf (font, FC_COLOR, false))
                    continue;
                const auto coverage = FcCharSetIntersectCount (characters, neighbours);
                auto families = stringsOf (font, FC_FAMILY);
                if (coverage <= bestCoverage || families.isEmpty())
                    continue;
                const auto styles = stringsOf (font, FC_STYLE);
                best.characters = characters;
                best.face = { families, styles.isEmpty() ? juce::String ("Regular") : styles[0] };
                bestCoverage = coverage;
            }
            if (best.characters != nullptr)
            {
                best.characters = FcCharSetCopy (best.characters);
                if (const auto old = pages.find (page); old != pages.end())
                    FcCharSetDestroy (old->second.characters);
                pages[page] = best;
            }
            FcFontSetDestroy (sorted);
        }
        FcCharSetDestroy (neighbours);
        FcCharSetDestroy (wanted);
        FcPatternDestroy (pattern);
        return best.face;
    }

    /** A face found, with the characters it maps (owned). */
    struct Known
    {
        FcCharSet* characters;
        Face face;
    };
    // The face found last for each page of 256 characters.
    std::map<juce::juce_wchar, Known> pages;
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
        const auto page = character >> 8;
        if (const auto known = pages.find (page); known != pages.end())
            if (drawsWithOutlines (known->second.first.ref, character))
                return known->second.second;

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
        pages.erase (page);
        pages.emplace (page, std::make_pair (std::move (font), found));
        return found;
    }

    // The face found last for each page of 256 characters.
    std::map<juce::juce_wchar, std::pair<Owned<CTFontRef>, Face>> pages;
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
