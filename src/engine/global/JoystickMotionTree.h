#pragma once

#include "JuceForward.h"

#include <juce_core/juce_core.h>

#include <vector>

/*  The saved form of a recorded joystick gesture: the take's description as
    tree properties and its points as one text of JUCE's own base64 flavour
    ("<byte count>.<characters>", six bits per character, least significant
    bits first), each point three little-endian 32-bit floats t, x, y.

    Reading is written for files we did not write. JUCE's own decoder trusts
    the byte count in the text (a negative one throws, a huge one allocates
    that much) and pads a truncated text with zeros, so this one checks the
    count against the largest take first, insists on exactly the characters
    the count needs, and then checks every point: finite numbers and times
    that never go backwards. Anything else is reported, not half-loaded. */

namespace qv::joystickmotion
{
/** One sample of a gesture: seconds since the take started, and the joystick
    position, each axis -1..1. */
struct Point
{
    float t = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
};

inline constexpr int maxPoints = 12000;
inline constexpr int bytesPerPoint = 12;
inline constexpr int maxDataBytes = maxPoints * bytesPerPoint;

/** A take's description as the tree carries it. */
struct Description
{
    double length = 0.0;
    double beats = 1.0;
    double bpm = 120.0;
    bool synced = false;
    bool playing = true;
};

/** A take read back from a tree, checked and clamped, ready to copy in. */
struct Take
{
    std::vector<Point> points;
    Description description;
};

/** Writes the description and the count points as the tree's properties, in
    the order length, beats, bpm, synced, playing, data. */
void write (juce::ValueTree& tree, const Description& description, const Point* points, int count);

/** Reads a take from the tree's properties. Returns an empty string and fills
    the take when the data holds at least two sound points; otherwise returns
    why the data was refused and leaves the take empty. Missing or out-of-range
    description values take their defaults or are clamped. */
juce::String read (const juce::ValueTree& tree, Take& take);

/** Decodes the "data" text into points, refusing anything a writer of whole,
    finite, time-ordered points could not have produced. Returns an empty
    string on success, else the reason. */
juce::String decodePoints (juce::StringRef text, std::vector<Point>& points);

/** Encodes the points as the "data" text (JUCE's base64 flavour). */
juce::String encodePoints (const Point* points, int count);
} // namespace qv::joystickmotion
