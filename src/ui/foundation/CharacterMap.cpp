#include "ui/foundation/CharacterMap.h"

#include <algorithm>

namespace ui::fonts
{
namespace
{
/** Big-endian reads that answer 0 past the end, so a damaged table reads as
    an empty one rather than outside the data. */
struct FontBytes
{
    const std::uint8_t* data;
    size_t size;

    bool has (size_t at, size_t count) const { return at <= size && count <= size - at; }
    std::uint32_t u16 (size_t at) const { return has (at, 2) ? (std::uint32_t) (data[at] << 8 | data[at + 1]) : 0u; }
    std::uint32_t u32 (size_t at) const { return has (at, 4) ? u16 (at) << 16 | u16 (at + 2) : 0u; }

    /** Where the table with this tag starts, or 0 when there is none. */
    size_t table (std::uint32_t tag) const
    {
        const size_t count = u16 (4);
        for (size_t i = 0; i < count && has (12 + 16 * i, 16); ++i)
            if (u32 (12 + 16 * i) == tag)
                return u32 (12 + 16 * i + 8);
        return 0;
    }
};

constexpr std::uint32_t cmapTag = 0x636D6170u;

bool isUnicodeEncoding (std::uint32_t platform, std::uint32_t encoding)
{
    return platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
}
} // namespace

CharacterMap CharacterMap::ofFont (const void* data, size_t size)
{
    CharacterMap map;
    if (data == nullptr)
        return map;
    const FontBytes font { static_cast<const std::uint8_t*> (data), size };
    const auto cmap = font.table (cmapTag);
    if (cmap == 0)
        return map;

    // The full-range subtable (format 12) where the font has one, as the
    // platforms' own font code prefers, else the BMP one (format 4).
    size_t best = 0;
    std::uint32_t bestFormat = 0;
    for (size_t i = 0, count = font.u16 (cmap + 2); i < count; ++i)
    {
        const auto record = cmap + 4 + 8 * i;
        if (! isUnicodeEncoding (font.u16 (record), font.u16 (record + 2)))
            continue;
        const auto subtable = cmap + font.u32 (record + 4);
        const auto format = font.u16 (subtable);
        if ((format == 12 || format == 4) && format > bestFormat)
        {
            best = subtable;
            bestFormat = format;
        }
    }

    if (bestFormat == 12)
    {
        const size_t groups = font.u32 (best + 12);
        for (size_t g = 0; g < groups && font.has (best + 16 + 12 * g, 12); ++g)
        {
            const auto at = best + 16 + 12 * g;
            auto first = font.u32 (at);
            const auto last = juce::jmin (font.u32 (at + 4), (std::uint32_t) 0x10FFFF);
            if (font.u32 (at + 8) == 0)
                ++first; // the group starts at the missing glyph
            if (first <= last)
                map.addRange ((juce::juce_wchar) first, (juce::juce_wchar) last);
        }
    }
    else if (bestFormat == 4)
    {
        const size_t segments = font.u16 (best + 6) / 2;
        const auto ends = best + 14, starts = ends + 2 * segments + 2;
        const auto deltas = starts + 2 * segments, rangeOffsets = deltas + 2 * segments;
        // Segments come in order; one that goes back is skipped, so a damaged
        // table still costs at most one pass over the 65536 characters.
        std::uint32_t next = 0;
        for (size_t s = 0; s < segments; ++s)
        {
            const auto first = font.u16 (starts + 2 * s), last = font.u16 (ends + 2 * s);
            if (first < next)
                continue;
            next = last + 1;
            const auto delta = font.u16 (deltas + 2 * s);
            const auto rangeOffset = font.u16 (rangeOffsets + 2 * s);
            for (auto c = first; c <= last && c != 0xFFFF; ++c)
            {
                auto glyph = c;
                if (rangeOffset != 0)
                {
                    glyph = font.u16 (rangeOffsets + 2 * s + rangeOffset + 2 * (c - first));
                    if (glyph == 0)
                        continue;
                }
                if (((glyph + delta) & 0xFFFFu) != 0)
                    map.addRange ((juce::juce_wchar) c, (juce::juce_wchar) c);
            }
        }
    }
    return map;
}

bool CharacterMap::contains (juce::juce_wchar character) const
{
    if (character < 0x10000)
        return (basicPlane[(size_t) character / 64] >> ((size_t) character % 64) & 1u) != 0;
    const auto after = std::upper_bound (ranges.begin(), ranges.end(), character,
                                         [] (juce::juce_wchar c, const auto& range) { return c < range.first; });
    return after != ranges.begin() && character <= std::prev (after)->second;
}

void CharacterMap::add (juce::juce_wchar character) { addRange (character, character); }

void CharacterMap::addRange (juce::juce_wchar first, juce::juce_wchar last)
{
    for (auto c = first; c <= last && c < 0x10000; ++c)
        basicPlane[(size_t) c / 64] |= std::uint64_t { 1 } << ((size_t) c % 64);

    // Runs arrive in order while a map is read, so the usual case extends the
    // last run; a character added later is merged in place.
    if (! ranges.empty() && first >= ranges.back().first)
    {
        auto& back = ranges.back();
        if (first <= back.second + 1)
        {
            back.second = juce::jmax (back.second, last);
            return;
        }
        ranges.emplace_back (first, last);
        return;
    }
    ranges.emplace_back (first, last);
    std::sort (ranges.begin(), ranges.end());
    std::vector<std::pair<juce::juce_wchar, juce::juce_wchar>> merged;
    for (const auto& range : ranges)
    {
        if (! merged.empty() && range.first <= merged.back().second + 1)
            merged.back().second = juce::jmax (merged.back().second, range.second);
        else
            merged.push_back (range);
    }
    ranges = std::move (merged);
}
} // namespace ui::fonts
