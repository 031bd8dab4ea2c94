#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

/*  The bytes of the vst3_host_calls target read as a host's calls to the
    VST3 plug-in, one step after another: each step is a call's number (its
    first byte, modulo the number of calls) and the call's operands. Every
    byte string is a script: an operand past the end of the input reads as
    zeros, so a mutation never makes an input the target cannot run, and
    most mutations change one operand of one call.

    A value is most often picked from a table of the values hosts are known
    to send and the ones that broke plug-ins before (a byte, modulo the
    table's length plus one); the one past the table's end reads the value's
    own bytes from the input, so any value can be reached. The tables are
    the decoder's and the seed writer's alike: a seed names a value, never
    its index.

    The SDK's types stay out of this header: the seed writer and the
    dictionary use it from files that see no VST3 header. */

namespace qv::fuzz::hostcalls
{
/** The calls, by a step's first byte. */
enum class Call : std::uint8_t
{
    setupProcessing, // rate, maximum block, mode, sample size
    setActive,       // on
    setProcessing,   // on
    process,         // the block: see the target
    setParameter,    // controller: id, value
    getParameter,    // controller: id
    valueToText,     // controller: id, value
    textToValue,     // controller: id, text
    midiAssignment,  // controller: bus, channel, controller number
    notify,          // component or controller: a message
    channelContext,  // controller: an attribute list
    setState,        // component: shape, piece, bytes
    getState,        // component
    controllerState, // controller: which call, shape, piece, bytes
    busArrangements, // inputs, outputs
    activateBus,     // type, direction, index, on
    query,           // which question, its operands
    connection,      // which (dis)connection
    count
};

inline constexpr double nan = std::numeric_limits<double>::quiet_NaN();
inline constexpr double inf = std::numeric_limits<double>::infinity();

inline constexpr std::array<double, 14> sampleRates { nan, inf, -inf, -48000.0, 0.0, 1.0, 8000.0, 44100.0,
                                                      48000.0, 96000.0, 384000.0, 1.0e7, 5.0e-324,
                                                      std::numeric_limits<double>::max() };
inline constexpr std::array<std::int32_t, 13> blockLengths { 0, -1, 1, 16, 64, 512, 1024, 4096, 8192, 65536, 1 << 20,
                                                             std::numeric_limits<std::int32_t>::max(),
                                                             std::numeric_limits<std::int32_t>::min() };
/** A block's samples: these, or (past them) the declared maximum, one more, twice it, or raw. */
inline constexpr std::array<std::int32_t, 15> processLengths { 0, 1, 2, 31, 64, 128, 511, 512, 513, 1024, 4096, 8192, 65536, -1,
                                                               std::numeric_limits<std::int32_t>::min() };
enum class Declared : std::uint8_t
{
    same = processLengths.size(),
    oneMore,
    twice,
    raw
};
inline constexpr std::array<double, 11> normalised { 0.0, 0.5, 1.0, -0.5, 1.5, nan, inf, -inf, 1.0e-310, 1.0e308, 0.999999 };
inline constexpr std::array<float, 9> velocities { 0.0f, 0.5f, 1.0f, (float) nan, (float) inf, -1.0f, 2.0f, 1.0e-40f, 110.0f / 127.0f };
inline constexpr std::array<std::int16_t, 7> channels { 0, 1, 9, 15, 16, -1, 32767 };
inline constexpr std::array<std::int16_t, 7> pitches { 60, 0, 127, 128, -1, 32767, -32768 };
/** An event's or a point's place in its block: these, or (past them) the last sample, one past it, or raw. */
inline constexpr std::array<std::int32_t, 5> offsets { 0, 1, -1, std::numeric_limits<std::int32_t>::max(),
                                                       std::numeric_limits<std::int32_t>::min() };
enum class Offset : std::uint8_t
{
    last = offsets.size(),
    pastTheEnd,
    raw
};
inline constexpr std::array<std::int32_t, 6> indices { 0, 1, 2, -1, 32767, std::numeric_limits<std::int32_t>::min() };
/** MIDI controller numbers, with the SDK's after-touch (128) and pitch bend (129), and past them. */
inline constexpr std::array<std::int16_t, 11> controllerNumbers { 1, 0, 7, 64, 127, 128, 129, 130, -1, 32767, -32768 };
/** Speaker arrangements: none, mono, stereo, 5.1, every speaker. */
inline constexpr std::array<std::uint64_t, 5> arrangements { 0x3, 0x0, 1u << 19, 0x3F, ~std::uint64_t {} };
/** Integers in a message: none of them is an address the plug-in handed out. */
inline constexpr std::array<std::int64_t, 6> messageIntegers { 0, 1, -1, 4096, 0x7fffffff, std::numeric_limits<std::int64_t>::min() };
inline constexpr std::array<double, 8> tempos { 120.0, 0.0, -1.0, nan, inf, 1.0e9, 1.0e-300, 999.0 };
inline constexpr std::array<std::int64_t, 5> projectSamples { 0, -1, 48000, std::numeric_limits<std::int64_t>::max(),
                                                              std::numeric_limits<std::int64_t>::min() };
inline constexpr std::array<std::int32_t, 6> signatureParts { 4, 0, -1, 3, 7, 32767 };

// Chosen by a byte, modulo the table's length, with no raw value past them.
/** Buses in a bus arrangement call. */
inline constexpr std::array<std::int32_t, 5> arrangementCounts { 2, 0, 1, 3, -1 };
/** Media types and directions: the SDK's audio (0) and event (1), input (0) and output (1), and one past them. */
inline constexpr std::array<std::int32_t, 3> mediaTypes { 0, 1, 7 };
inline constexpr std::array<std::int32_t, 3> directions { 0, 1, 5 };
/** The SDK's 32-bit (0) and 64-bit (1) samples, and neither. */
inline constexpr std::array<std::int32_t, 3> sampleSizes { 0, 1, 7 };
/** The SDK's realtime, prefetch and offline modes, and one past them. */
inline constexpr std::array<std::int32_t, 4> processModes { 0, 1, 2, 3 };
/** Channels of a bus handed to process. */
inline constexpr std::array<std::int32_t, 5> channelCounts { 0, 1, 2, 3, 8 };
enum class Fill : std::uint8_t
{
    silence,
    tone,
    notANumber,
    infinity,
    huge,
    denormal,
    count
};

/** How the bytes of a state reach the plug-in's stream. */
enum class Stream : std::uint8_t
{
    unsized,
    sized,
    sizedInPieces,
    count
};
inline constexpr std::array<std::int32_t, 4> pieceBytes { 4096, 1, 7, 65536 };

/** Which id a parameter operand names: one of the instrument's own, one of the
    wrapper's MIDI controller parameters, one next to those lists, or raw. */
enum class IdKind : std::uint8_t
{
    own,
    controller,
    edge,
    raw,
    count
};

/** The shape byte of a block (Call::process): each bit a way a host hands
    buffers over; the sections named follow it in this order. */
namespace shape
{
inline constexpr std::uint8_t nullInputs = 1u << 0;
inline constexpr std::uint8_t nullOutputs = 1u << 1;
inline constexpr std::uint8_t busCounts = 1u << 2;    // two bytes: inputs 0..3, outputs 0..2
inline constexpr std::uint8_t channelCounts = 1u << 3; // a byte a bus handed: 0, 1, 2, 3, 8 channels
inline constexpr std::uint8_t nullChannels = 1u << 4;  // a byte: which handed bus has no channel array
inline constexpr std::uint8_t context = 1u << 5;       // the process context's values
inline constexpr std::uint8_t inputFill = 1u << 6;     // a byte: silence, a tone, NaN, infinity, 1e30, denormals
inline constexpr std::uint8_t flush = 1u << 7;         // no samples and no buses, as a host flushing parameters
} // namespace shape

/** An event's kind, by its first byte: the SDK's eight, and a note at sample 0 (the common case, short to write). */
enum class EventKind : std::uint8_t
{
    noteOn,
    noteOff,
    data,
    polyPressure,
    expressionValue,
    expressionText,
    chord,
    scale,
    legacyController,
    count
};
/** An event count of this many reads two more bytes: 256 + their value modulo the room left, up to manyEvents. */
inline constexpr std::uint8_t manyEventsMark = 255;
inline constexpr int manyEvents = 4096;
inline constexpr int decodedEventsAtMost = 32; // the rest repeat them
/** A queue's points: these, by a byte; past 8 decoded points they repeat. */
inline constexpr std::array<int, 8> pointCounts { 1, 0, 2, 3, 4, 8, 17, 20000 };
inline constexpr int decodedPointsAtMost = 8;
inline constexpr int queuesAtMost = 8;

enum class Question : std::uint8_t
{
    busCount,
    busInfo,
    busArrangement,
    latency,
    tail,
    sampleSize,
    parameterInfo,
    unitInfo,
    programList,
    programName,
    plainValue,
    normalisedValue,
    routing,
    ioMode,
    count
};

enum class Connection : std::uint8_t
{
    componentLetsGo,
    controllerLetsGo,
    connectAgain,
    connectToNothing,
    count
};

enum class MessageKind : std::uint8_t
{
    none,            // a null message
    noAttributes,    // a message whose attribute list is null
    controllerValue, // the integer the wrapper passes its controller's address in
    text,            // the SDK's text message
    anyId,           // a message id from the input, with the integer
    count
};

/** What a controller-state step calls. */
enum class ControllerCall : std::uint8_t
{
    setComponentState,
    setState,
    getState,
    count
};

inline constexpr int repeatedTextMark = 128;

/** Reads a script; past its end every read is zero. */
class Reader
{
public:
    Reader (const std::uint8_t* bytes, std::size_t size) : data (bytes), end (size) {}

    bool atEnd() const noexcept { return at >= end; }
    std::size_t left() const noexcept { return atEnd() ? 0 : end - at; }

    std::uint8_t byte() noexcept { return at < end ? data[at++] : 0; }

    /** The next sizeof (T) bytes, little-endian, as a T. */
    template <typename T>
    T raw() noexcept
    {
        std::uint8_t bytes[sizeof (T)] {};
        for (auto& b : bytes)
            b = byte();
        T value;
        std::memcpy (&value, bytes, sizeof (T));
        return value;
    }

    /** A value from the table, or (one past it) the value's own bytes. */
    template <typename T, std::size_t N>
    T pick (const std::array<T, N>& table) noexcept
    {
        const auto index = byte() % (N + 1);
        return index < N ? table[index] : raw<T>();
    }

    /** A value from the table, by a byte modulo its length. */
    template <typename T, std::size_t N>
    T choose (const std::array<T, N>& table) noexcept
    {
        return table[byte() % N];
    }

    /** A UTF-16 text: a length byte, then up to 127 units; a length of 128
        or more is one unit repeated 16 times for each step past 127, so a
        text longer than any room a plug-in keeps for it costs three bytes. */
    std::u16string text()
    {
        std::u16string units;
        const int length = byte();
        if (length >= repeatedTextMark)
            units.assign ((size_t) (length - repeatedTextMark + 1) * 16, (char16_t) raw<std::uint16_t>());
        else
            for (int n = length; n > 0; --n)
                units.push_back ((char16_t) raw<std::uint16_t>());
        return units;
    }

    /** Up to `wanted` bytes of the input, where they are; how many in `got`. */
    const std::uint8_t* take (std::size_t wanted, std::size_t& got) noexcept
    {
        got = wanted < left() ? wanted : left();
        const auto* where = data + at;
        at += got;
        return where;
    }

private:
    const std::uint8_t* data;
    std::size_t end, at = 0;
};

/** Writes a script, for the seeds and the dictionary. */
class Writer
{
public:
    Writer& call (Call c) { return byte ((std::uint8_t) c); }
    Writer& byte (std::uint8_t b)
    {
        bytes.push_back (b);
        return *this;
    }
    template <typename T>
    Writer& raw (T value)
    {
        std::uint8_t b[sizeof (T)];
        std::memcpy (b, &value, sizeof (T));
        bytes.insert (bytes.end(), b, b + sizeof (T));
        return *this;
    }
    /** The table's index of the value (NaN matches NaN), or its own bytes. */
    template <typename T, std::size_t N>
    Writer& pick (const std::array<T, N>& table, T value)
    {
        for (std::size_t i = 0; i < N; ++i)
            if (table[i] == value || (isNan (table[i]) && isNan (value)))
                return byte ((std::uint8_t) i);
        return byte ((std::uint8_t) N).raw (value);
    }
    /** The table's index of the value, which must be in it. */
    template <typename T, std::size_t N>
    Writer& choose (const std::array<T, N>& table, T value)
    {
        std::size_t i = 0;
        while (i + 1 < N && table[i] != value)
            ++i;
        return byte ((std::uint8_t) i);
    }
    /** A text of at most 127 units. */
    Writer& text (const std::vector<std::uint16_t>& units)
    {
        byte ((std::uint8_t) std::min<std::size_t> (units.size(), repeatedTextMark - 1));
        for (const auto u : units)
            raw (u);
        return *this;
    }

    std::vector<std::uint8_t> bytes;

private:
    template <typename T>
    static bool isNan (T value)
    {
        if constexpr (std::is_floating_point_v<T>)
            return std::isnan (value);
        else
            return false;
    }
};
} // namespace qv::fuzz::hostcalls
