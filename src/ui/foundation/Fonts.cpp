#include "ui/foundation/Fonts.h"

#include "ui/foundation/FallbackTypeface.h"

#include "UIFonts.h"

namespace ui::fonts
{
namespace
{
struct FontData
{
    const char* data;
    int size;
};

std::array<FontData, 4> embeddedFonts()
{
    return { { { UIFonts::BarlowCondensedMedium_ttf, UIFonts::BarlowCondensedMedium_ttfSize },
               { UIFonts::BarlowCondensedSemiBold_ttf, UIFonts::BarlowCondensedSemiBold_ttfSize },
               { UIFonts::IBMPlexMonoRegular_ttf, UIFonts::IBMPlexMonoRegular_ttfSize },
               { UIFonts::IBMPlexMonoMedium_ttf, UIFonts::IBMPlexMonoMedium_ttfSize } } };
}

juce::Path outlineOf (juce::Typeface& typeface, juce::juce_wchar character)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface.getGlyphPositions (juce::String::charToString (character), glyphs, offsets);
    juce::Path path;
    if (! glyphs.isEmpty())
        typeface.getOutlineForGlyph (glyphs.getFirst(), path);
    return path;
}

// The box a font draws for a character it lacks: its glyph for a
// private-use code point no text font maps.
bool sameShape (const juce::Path& a, const juce::Path& b)
{
    return a.getBounds() == b.getBounds() && a.isEmpty() == b.isEmpty();
}

std::uint32_t bigEndian32 (const std::uint8_t* p) { return (std::uint32_t) p[0] << 24 | (std::uint32_t) p[1] << 16 | (std::uint32_t) p[2] << 8 | p[3]; }
std::uint16_t bigEndian16 (const std::uint8_t* p) { return (std::uint16_t) (p[0] << 8 | p[1]); }

// JUCE 7 hands font bytes to FreeType without checking the result: bytes that
// are no font, or a font without a character map, crash it. So the table
// directory is checked first: a TrueType or OpenType header, every table
// inside the data, and a character map with at least one subtable.
bool looksLikeUsableFont (const void* data, size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    if (size < 12)
        return false;
    const auto version = bigEndian32 (bytes);
    if (version != 0x00010000u && version != 0x4F54544Fu /* OTTO */ && version != 0x74727565u /* true */)
        return false;

    const size_t tableCount = bigEndian16 (bytes + 4);
    if (tableCount == 0 || 12 + 16 * tableCount > size)
        return false;

    bool hasGlyphs = false;
    bool hasCharacterMap = false;
    for (size_t i = 0; i < tableCount; ++i)
    {
        const auto* entry = bytes + 12 + 16 * i;
        const auto tag = bigEndian32 (entry);
        const size_t offset = bigEndian32 (entry + 8), length = bigEndian32 (entry + 12);
        if (offset > size || length > size - offset)
            return false;
        if (tag == 0x676C7966u /* glyf */ || tag == 0x43464620u /* CFF  */)
            hasGlyphs = length > 0;
        if (tag == 0x636D6170u /* cmap */)
            hasCharacterMap = length >= 4 && bigEndian16 (bytes + offset + 2) > 0;
    }
    return hasGlyphs && hasCharacterMap;
}

juce::Font make (const juce::Typeface::Ptr& typeface, float height)
{
    if (typeface == nullptr)
        return juce::Font (height);
    return juce::Font (typeface).withHeight (height);
}
// The symbols the legend fonts take from the readout fonts.
const juce::String& borrowedSymbols()
{
    static const juce::String symbols = juce::CharPointer_UTF8 ("\xe2\x86\x92\xe2\x86\x90\xc2\xb0\xe2\x80\x9c\xe2\x80\x9d"
                                                                "\xe2\x80\x98\xe2\x80\x99\xe2\x80\xa6\xe2\x88\x92\xc3\x97"
                                                                "\xc2\xb1\xe2\x80\xa2");
    return symbols;
}
} // namespace

juce::Typeface::Ptr typefaceFromData (const void* data, size_t size)
{
    if (data == nullptr || ! looksLikeUsableFont (data, size))
        return nullptr;

    auto typeface = juce::Typeface::createSystemTypefaceFor (data, size);
    if (typeface == nullptr)
        return nullptr;

    // A face the platform could not open still comes back as an object, but
    // it has no outlines and draws nothing: treat it as missing.
    if (outlineOf (*typeface, 'H').isEmpty())
        return nullptr;
    return typeface;
}

namespace
{
/** A font that is to take the glyphs it lacks: the target as a typeface
    glyphs can be added to, and a second copy of the same font that answers
    which characters are missing (probing the target would load its empty box
    into it for good). Not ready when the target takes no glyphs or the
    copy cannot be made. */
struct GlyphTarget
{
    GlyphTarget (juce::Typeface& target, const void* targetData, size_t targetSize)
        : custom (dynamic_cast<juce::CustomTypeface*> (&target))
    {
        if (custom == nullptr)
            return;
        probe = typefaceFromData (targetData, targetSize);
        if (probe != nullptr)
            missingBox = outlineOf (*probe, (juce::juce_wchar) 0xE000);
    }

    bool ready() const { return custom != nullptr && probe != nullptr; }
    bool lacks (juce::juce_wchar c) const { return sameShape (outlineOf (*probe, c), missingBox); }

    juce::CustomTypeface* custom;
    juce::Typeface::Ptr probe;
    juce::Path missingBox;
};
} // namespace

juce::String borrowMissingGlyphs (juce::Typeface& target, const void* targetData, size_t targetSize,
                                  juce::Typeface& donor, const juce::String& symbols)
{
    const GlyphTarget font (target, targetData, targetSize);
    juce::String added;
    if (! font.ready())
        return added;

    for (auto t = symbols.getCharPointer(); ! t.isEmpty();)
    {
        const auto c = t.getAndAdvance();
        if (! font.lacks (c))
            continue;

        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        donor.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
        if (glyphs.isEmpty() || offsets.size() < 2)
            continue;

        juce::Path shape;
        donor.getOutlineForGlyph (glyphs.getFirst(), shape);
        font.custom->addGlyph (c, shape, offsets[1]);
        added += juce::String::charToString (c);
    }
    return added;
}

juce::String addDrawnSymbols (juce::Typeface& target, const void* targetData, size_t targetSize)
{
    const GlyphTarget font (target, targetData, targetSize);
    juce::String added;
    if (! font.ready())
        return added;

    // Sized by the font's own capitals, so a triangle sits on the baseline
    // as tall as an "H" (the small ones centred on the capitals' middle).
    const float cap = juce::jmax (0.3f, -outlineOf (*font.probe, 'H').getBounds().getY());
    auto triangle = [] (juce::Point<float> a, juce::Point<float> b, juce::Point<float> c) {
        juce::Path path;
        path.addTriangle (a, b, c);
        return path;
    };
    const float side = 0.14f * cap;
    const float big = cap, bigWidth = 0.87f * cap;
    const float small = 0.62f * cap, smallDepth = 0.87f * small, middle = -0.5f * cap;

    struct Drawn
    {
        juce::juce_wchar character;
        juce::Path shape;
        float advance;
    };
    const Drawn drawn[] = {
        { 0x25C0, triangle ({ side + bigWidth, -big }, { side + bigWidth, 0.0f }, { side, -0.5f * big }), bigWidth + 2.0f * side },
        { 0x25B6, triangle ({ side, -big }, { side, 0.0f }, { side + bigWidth, -0.5f * big }), bigWidth + 2.0f * side },
        { 0x25B8, triangle ({ side, middle - 0.5f * small }, { side, middle + 0.5f * small }, { side + smallDepth, middle }),
          smallDepth + 2.0f * side },
        { 0x25BE, triangle ({ side, middle - 0.5f * smallDepth }, { side + small, middle - 0.5f * smallDepth },
                            { side + 0.5f * small, middle + 0.5f * smallDepth }),
          small + 2.0f * side },
    };
    for (const auto& d : drawn)
    {
        if (font.lacks (d.character))
        {
            font.custom->addGlyph (d.character, d.shape, d.advance);
            added += juce::String::charToString (d.character);
        }
    }
    return added;
}

const juce::String& drawnSymbols()
{
    // U+25C0, U+25B6, U+25B8, U+25BE: the move and disclosure triangles.
    static const juce::String symbols = juce::CharPointer_UTF8 ("\xe2\x97\x80\xe2\x96\xb6\xe2\x96\xb8\xe2\x96\xbe");
    return symbols;
}

const juce::String& symbolsInUse()
{
    static const juce::String symbols = borrowedSymbols() + drawnSymbols();
    return symbols;
}

Typefaces::Typefaces()
{
    const auto data = embeddedFonts();
    std::array<CharacterMap, 4> mapped;
    for (size_t i = 0; i < slots.size(); ++i)
    {
        slots[i] = typefaceFromData (data[i].data, (size_t) data[i].size);
        mapped[i] = CharacterMap::ofFont (data[i].data, (size_t) data[i].size);
    }
    auto addToMap = [&] (size_t slot, const juce::String& added) {
        for (auto t = added.getCharPointer(); ! t.isEmpty();)
            mapped[slot].add (t.getAndAdvance());
    };

    // Barlow has no arrows; the editor's "→" comes from Plex Mono.
    for (auto legendSlot : { legendMedium, legendSemiBold })
    {
        const auto slot = (size_t) legendSlot;
        const auto donorSlot = (size_t) (legendSlot == legendMedium ? readoutRegular : readoutMedium);
        if (slots[slot] != nullptr && slots[donorSlot] != nullptr)
            addToMap (slot, borrowMissingGlyphs (*slots[slot], data[slot].data, (size_t) data[slot].size,
                                                 *slots[donorSlot], borrowedSymbols()));
    }

    // None of the four has the triangles: they are drawn, so they show alike
    // in any text whatever fonts the machine has.
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i] != nullptr)
            addToMap (i, addDrawnSymbols (*slots[i], data[i].data, (size_t) data[i].size));

    // The rest of what a typeface lacks (a CJK or emoji preset name) comes
    // from the fonts installed on the machine.
    InstalledGlyphs::Ptr installed (new InstalledGlyphs());
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i] != nullptr)
            slots[i] = new FallbackTypeface (slots[i], std::move (mapped[i]), installed);
}

juce::Typeface::Ptr legendTypeface (bool bold)
{
    juce::SharedResourcePointer<Typefaces> typefaces;
    return typefaces->slots[bold ? Typefaces::legendSemiBold : Typefaces::legendMedium];
}

juce::Typeface::Ptr readoutTypeface (bool medium)
{
    juce::SharedResourcePointer<Typefaces> typefaces;
    return typefaces->slots[medium ? Typefaces::readoutMedium : Typefaces::readoutRegular];
}

juce::Font legend (float height, bool bold) { return make (legendTypeface (bold), height); }
juce::Font readout (float height, bool medium) { return make (readoutTypeface (medium), height); }
juce::Font engraved (float height, bool bold) { return legend (height, bold).withExtraKerningFactor (0.08f); }
} // namespace ui::fonts
