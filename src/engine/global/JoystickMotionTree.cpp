/*
 * Turns a joystick take into tree properties and back. write stores the description numbers as
 * text and the points through encodePoints. encodePoints packs each point into three little-endian
 * floats and encodes them with MemoryBlock's base64. decodePoints parses that same text by hand.
 * read runs decodePoints, demands at least two points, clamps the axes, and fills in or clamps
 * each description value.
 */
#include "engine/global/JoystickMotionTree.h"

#include "params/NumberText.h"

#include <juce_data_structures/juce_data_structures.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace qv::joystickmotion
{
namespace
{
const juce::Identifier lengthProperty { "length" };
const juce::Identifier beatsProperty { "beats" };
const juce::Identifier bpmProperty { "bpm" };
const juce::Identifier syncedProperty { "synced" };
const juce::Identifier playingProperty { "playing" };
const juce::Identifier dataProperty { "data" };

// The position of each character is its six-bit value; sixBitsOf searches the list and returns -1
// for any other character.
constexpr char alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

int sixBitsOf (juce::juce_wchar c) noexcept
{
    for (int i = 0; i < 64; ++i)
        if (c == (juce::juce_wchar) alphabet[i])
            return i;
    return -1;
}

std::uint32_t bitsOf (float value) noexcept
{
    // memcpy reinterprets the float's bits without breaking aliasing rules.
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

float floatOf (const std::uint8_t* bytes) noexcept
{
    // Builds the bits least significant byte first, so the saved form is the same whatever the
    // host's byte order; putFloat writes the mirror image.
    const std::uint32_t bits = (std::uint32_t) bytes[0] | ((std::uint32_t) bytes[1] << 8)
                               | ((std::uint32_t) bytes[2] << 16) | ((std::uint32_t) bytes[3] << 24);
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

void putFloat (std::uint8_t* bytes, float value) noexcept
{
    const auto bits = bitsOf (value);
    for (int i = 0; i < 4; ++i)
        bytes[i] = (std::uint8_t) (bits >> (8 * i));
}

/** A saved number, or the fallback when it is missing or not a finite number. */
double numberOr (const juce::ValueTree& tree, const juce::Identifier& id, double fallback)
{
    if (! tree.hasProperty (id))
        return fallback;
    // A missing property, or text that does not give a finite number, yields the fallback.
    return numbertext::finiteNumber (tree[id]).value_or (fallback);
}
} // namespace

juce::String encodePoints (const Point* points, int count)
{
    // More than maxPoints points are cut to maxPoints; the block starts zero-filled.
    count = juce::jlimit (0, maxPoints, count);
    juce::MemoryBlock bytes ((size_t) count * bytesPerPoint, true);
    auto* out = static_cast<std::uint8_t*> (bytes.getData());
    for (int i = 0; i < count; ++i)
    {
        putFloat (out + i * bytesPerPoint, points[i].t);
        putFloat (out + i * bytesPerPoint + 4, points[i].x);
        putFloat (out + i * bytesPerPoint + 8, points[i].y);
    }
    return bytes.toBase64Encoding();
}

juce::String decodePoints (juce::StringRef textRef, std::vector<Point>& points)
{
    points.clear();
    const auto text = juce::String (textRef).trim();

    const int dot = text.indexOfChar ('.');
    if (dot < 0)
        return "the data has no byte count";

    // A count is plain decimal digits; six of them already exceed the largest take.
    const auto countText = text.substring (0, dot);
    if (countText.isEmpty() || ! countText.containsOnly ("0123456789"))
        return "the data's byte count is not a plain decimal number";

    // A count longer than six digits is treated as too large without being parsed, so getIntValue
    // never sees a number that could overflow.
    const int byteCount = countText.length() > 6 ? maxDataBytes + 1 : countText.getIntValue();
    if (byteCount > maxDataBytes)
        return "the data's byte count " + countText.substring (0, 12) + (countText.length() > 12 ? "..." : "")
               + " is above " + juce::String (maxDataBytes);
    if (byteCount % bytesPerPoint != 0)
        return "the data's " + juce::String (byteCount) + " bytes are not a whole number of points";

    // Rounds the bit count up to whole characters: 12 bytes need 96 bits, which is 16 characters.
    const int charsNeeded = (byteCount * 8 + 5) / 6;
    auto chars = text.getCharPointer() + (dot + 1);
    std::vector<std::uint8_t> bytes ((size_t) byteCount, 0);

    int charsRead = 0;
    // Reads past the needed characters too, so that every character is checked and the total is
    // counted.
    for (; ! chars.isEmpty(); ++charsRead)
    {
        const int value = sixBitsOf (chars.getAndAdvance());
        if (value < 0)
            return "the data holds a character that is not base64";
        if (charsRead >= charsNeeded)
            continue; // counted below as too long

        // Bit b of character k goes to overall bit k * 6 + b, which is byte (k * 6 + b) / 8 at bit
        // (k * 6 + b) % 8. Bits beyond the byte count in the last character are dropped.
        for (int bit = 0; bit < 6; ++bit)
        {
            const int position = charsRead * 6 + bit;
            if (position < byteCount * 8 && ((value >> bit) & 1) != 0)
                bytes[(size_t) (position / 8)] |= (std::uint8_t) (1u << (position % 8));
        }
    }

    // A text that is too short or too long is refused alike.
    if (charsRead != charsNeeded)
        return "the data holds " + juce::String (charsRead) + " characters where its byte count needs "
               + juce::String (charsNeeded);

    const int count = byteCount / bytesPerPoint;
    points.resize ((size_t) count);
    for (int i = 0; i < count; ++i)
    {
        const auto* record = bytes.data() + i * bytesPerPoint;
        const Point point { floatOf (record), floatOf (record + 4), floatOf (record + 8) };

        if (! (std::isfinite (point.t) && std::isfinite (point.x) && std::isfinite (point.y)))
        {
            points.clear();
            return "point " + juce::String (i) + " holds a number that is not finite";
        }
        // Equal times are allowed; only a decrease is refused.
        if (i > 0 && point.t < points[(size_t) i - 1].t)
        {
            points.clear();
            return "point " + juce::String (i) + " goes back in time";
        }
        points[(size_t) i] = point;
    }
    return {};
}

void write (juce::ValueTree& tree, const Description& description, const Point* points, int count)
{
    tree.setProperty (lengthProperty, numbertext::fromDouble (description.length), nullptr);
    tree.setProperty (beatsProperty, numbertext::fromDouble (description.beats), nullptr);
    tree.setProperty (bpmProperty, numbertext::fromDouble (description.bpm), nullptr);
    tree.setProperty (syncedProperty, description.synced, nullptr);
    tree.setProperty (playingProperty, description.playing, nullptr);
    tree.setProperty (dataProperty, encodePoints (points, count), nullptr);
}

juce::String read (const juce::ValueTree& tree, Take& take)
{
    take = {};
    if (! tree.hasProperty (dataProperty))
        return "the recording has no data";

    std::vector<Point> points;
    if (auto problem = decodePoints (tree[dataProperty].toString(), points); problem.isNotEmpty())
        return problem;
    if (points.size() < 2)
        return "the data holds " + juce::String ((int) points.size()) + " points, fewer than two";

    for (auto& point : points)
    {
        point.x = juce::jlimit (-1.0f, 1.0f, point.x);
        point.y = juce::jlimit (-1.0f, 1.0f, point.y);
    }

    auto& d = take.description;
    // The length defaults to the last point's time, is clamped to 0.01..60 s and is rounded
    // through float, the same rounding the recorder applies when it finishes a take.
    d.length = (double) (float) juce::jlimit (0.01, 60.0, numberOr (tree, lengthProperty, (double) points.back().t));
    // The beats value has a floor of 1 and no upper limit.
    d.beats = std::max (1.0, numberOr (tree, beatsProperty, 1.0));
    d.bpm = juce::jlimit (20.0, 400.0, numberOr (tree, bpmProperty, 120.0));
    d.synced = numbertext::flag (tree[syncedProperty], false);
    d.playing = numbertext::flag (tree[playingProperty], true);
    take.points = std::move (points);
    return {};
}
} // namespace qv::joystickmotion
