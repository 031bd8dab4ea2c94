/*
 * Builds the seed inputs and the dictionary words for the vst3_host_calls target by writing
 * host-call scripts with the script Writer. Small helpers each write one piece of a script: the
 * setup, a block, a note, parameter points or a parameter id. Scenario functions chain those
 * pieces into whole host sessions. hostCallSeeds joins pairs of sessions, with a stop between
 * them, into a few long named seeds, and hostCallWords renders short fragments and raw operand
 * bytes as quoted hex lines. Most values go through pick or choose against the decoder's own
 * tables, so a seed's bytes hold table indices and not the values themselves.
 */
#include "fuzz/HostCallSeeds.h"

#include "fuzz/HostCallScript.h"
#include "plugin/HostileChunks.h"
#include "plugin/OrvoProcessor.h"
#include "state/SavedStateRig.h"

#include <cstdio>
#include <functional>
#include <iterator>
#include <string>

namespace qv::fuzz
{
namespace host_call_seeds
{
namespace
{
using namespace hostcalls;
using Steps = std::function<void (Writer&)>;

// The first entry of the arrangements table, so picking it writes the single index byte 0.
constexpr std::uint64_t stereo = 0x3;
// Equal to the last entry of velocities, so pick writes index 8 instead of four raw bytes.
constexpr float velocity = 110.0f / 127.0f;

/** The wrapper names a parameter of ours by its id's hash, top bit cleared. */
Writer& id (Writer& w, const char* parameterId)
{
    // The raw id kind is followed by a 32-bit id; masking with 0x7fffffff keeps a negative
    // hashCode a positive id.
    return w.byte ((std::uint8_t) IdKind::raw).raw ((std::uint32_t) juce::String (parameterId).hashCode() & 0x7fffffffu);
}

/** The wrapper's MIDI controller parameter of channel 1 and this controller number. */
Writer& controllerId (Writer& w, std::uint16_t number)
{
    // Written as two little-endian bytes after the controller id kind.
    return w.byte ((std::uint8_t) IdKind::controller).raw (number);
}

// Widens each char to one UTF-16 unit, so it only suits ASCII text; Writer::text puts the length
// byte first.
Writer& utf16 (Writer& w, const char* ascii)
{
    std::vector<std::uint16_t> units;
    for (const auto* c = ascii; *c != 0; ++c)
        units.push_back ((std::uint16_t) *c);
    return w.text (units);
}

/** What a host does before it plays: stereo buses, every bus on, the rate and block, active, processing. */
Writer& setUp (Writer& w, double rate = 48000.0, std::int32_t block = 512)
{
    // Two input buses and one output, all stereo: 2 sits at index 0 of arrangementCounts, 1 at
    // index 2.
    w.call (Call::busArrangements).choose (arrangementCounts, 2).pick (arrangements, stereo).pick (arrangements, stereo);
    w.choose (arrangementCounts, 1).pick (arrangements, stereo);
    // Audio inputs 0 and 1 (1 is the side chain that busesAndShapes turns off), then the audio
    // output and the event input.
    for (const std::int32_t bus : { 0, 1 })
        w.call (Call::activateBus).choose (mediaTypes, 0).choose (directions, 0).pick (indices, bus).byte (1);
    w.call (Call::activateBus).choose (mediaTypes, 0).choose (directions, 1).pick (indices, 0).byte (1);
    w.call (Call::activateBus).choose (mediaTypes, 1).choose (directions, 0).pick (indices, 0).byte (1);
    // With the defaults, 48000 is index 8 of sampleRates and 512 is index 5 of blockLengths; mode
    // 0 is realtime and size 0 is 32-bit samples.
    w.call (Call::setupProcessing).pick (sampleRates, rate).pick (blockLengths, block).choose (processModes, 0).choose (sampleSizes, 0);
    w.call (Call::setActive).byte (1);
    return w.call (Call::setProcessing).byte (1);
}

Writer& stopAndSetUp (Writer& w, double rate, std::int32_t block)
{
    // Processing stops before deactivation, and setupProcessing comes only while inactive; the
    // same order reversed brings it back up.
    w.call (Call::setProcessing).byte (0).call (Call::setActive).byte (0);
    w.call (Call::setupProcessing).pick (sampleRates, rate).pick (blockLengths, block).choose (processModes, 0).choose (sampleSizes, 0);
    return w.call (Call::setActive).byte (1).call (Call::setProcessing).byte (1);
}

// With the default Offset::raw the offset is picked from the offsets table; any other Offset
// writes its marker byte, which the decoder reads as the last sample or the one past it.
Writer& note (Writer& w, bool on, std::int16_t pitch, Offset at = Offset::raw, std::int32_t offset = 0)
{
    w.byte ((std::uint8_t) (on ? EventKind::noteOn : EventKind::noteOff));
    w.pick (channels, std::int16_t { 0 }).pick (pitches, pitch).pick (velocities, velocity);
    return at == Offset::raw ? w.pick (offsets, offset) : w.byte ((std::uint8_t) at);
}

/** A block: its length (the declared maximum when `samples` is 0 and `declared` is set), its shape and the sections
    the shape names, its events and its parameter queues. */
Writer& block (Writer& w, std::int32_t samples, std::uint8_t shape = 0, const Steps& sections = {},
               const std::vector<Steps>& events = {}, const std::vector<Steps>& queues = {}, bool declared = false)
{
    // A declared block writes the Declared::same marker (15, one past processLengths) in place of
    // a length, so it runs at whatever maximum setupProcessing last set.
    w.call (Call::process);
    if (declared)
        w.byte ((std::uint8_t) Declared::same);
    else
        w.pick (processLengths, samples);
    w.byte (shape);
    if (sections)
        sections (w);
    // Counts are single bytes; callers keep them far below manyEventsMark, which the decoder would
    // take as a mark for more.
    w.byte ((std::uint8_t) events.size());
    for (const auto& e : events)
        e (w);
    w.byte ((std::uint8_t) queues.size());
    for (const auto& q : queues)
        q (w);
    return w;
}

Writer& points (Writer& w, const std::vector<std::pair<Offset, double>>& list)
{
    // choose needs the count in pointCounts; callers pass 1 or 2, at indices 0 and 2.
    w.choose (pointCounts, (int) list.size());
    for (const auto& [at, value] : list)
    {
        // Here Offset::raw always means sample 0, unlike note, which takes an explicit offset.
        if (at == Offset::raw)
            w.pick (offsets, 0);
        else
            w.byte ((std::uint8_t) at);
        w.pick (normalised, value);
    }
    return w;
}

// Copies the bytes into a named MemoryBlock.
Seed seedOf (const char* name, const Writer& w)
{
    return { name, juce::MemoryBlock (w.bytes.data(), w.bytes.size()) };
}

Writer playsANote()
{
    Writer w;
    setUp (w);
    // A note on at sample 0, off at the block's last sample, then an empty block so the release is
    // rendered.
    block (w, 512, 0, {}, { [] (Writer& e) { note (e, true, 60); } });
    block (w, 512, 0, {}, { [] (Writer& e) { note (e, false, 60, Offset::last); } });
    block (w, 512);
    return w;
}

Writer everyEventKind()
{
    Writer w;
    setUp (w);
    // Writes index 0 of offsets, putting each event at sample 0.
    const auto at = [] (Writer& e) { e.pick (offsets, 0); };
    block (w, 512, 0, {},
           { [] (Writer& e) { note (e, true, 64); },
             [&] (Writer& e)
             {
                 e.byte ((std::uint8_t) EventKind::polyPressure).pick (channels, std::int16_t { 0 });
                 e.pick (pitches, std::int16_t { 64 }).pick (velocities, 0.5f);
                 at (e);
             },
             [&] (Writer& e)
             {
                 e.byte ((std::uint8_t) EventKind::expressionValue).byte (0).pick (indices, 0).pick (normalised, 0.5);
                 at (e);
             },
             [&] (Writer& e)
             {
                 e.byte ((std::uint8_t) EventKind::expressionText).byte (0).pick (indices, 0);
                 utf16 (e, "ah");
                 at (e);
             },
             [&] (Writer& e)
             {
                 e.byte ((std::uint8_t) EventKind::chord).pick (pitches, std::int16_t { 60 }).pick (pitches, std::int16_t { 60 });
                 e.raw (std::int16_t { 0x91 });
                 utf16 (e, "C");
                 at (e);
             },
             [&] (Writer& e)
             {
                 e.byte ((std::uint8_t) EventKind::scale).pick (pitches, std::int16_t { 0 }).raw (std::int16_t { 0x5ab5 });
                 utf16 (e, "Major");
                 at (e);
             },
             [&] (Writer& e)
             {
                 e.byte ((std::uint8_t) EventKind::legacyController).byte (1).byte (0).byte (64).byte (0);
                 at (e);
             },
             [&] (Writer& e)
             {
                 e.byte ((std::uint8_t) EventKind::legacyController).byte (129).byte (0).byte (0).byte (64);
                 at (e);
             },
             [&] (Writer& e)
             {
                 // A data event: its length byte (4), then that many bytes.
                 e.byte ((std::uint8_t) EventKind::data).byte (4).byte (0x7e).byte (0x7f).byte (0x09).byte (0x01);
                 at (e);
             },
             [] (Writer& e) { note (e, false, 64, Offset::last); } });
    block (w, 512);
    return w;
}

Writer parameterPoints()
{
    Writer w;
    setUp (w);
    // One note, with queues on an own parameter (two points) and on the wrapper's controller
    // parameters 1 and 129.
    block (w, 512, 0, {}, { [] (Writer& e) { note (e, true, 57); } },
           { [] (Writer& q) { points (id (q, "level"), { { Offset::raw, 0.5 }, { Offset::last, 0.75 } }); },
             [] (Writer& q) { points (controllerId (q, 1), { { Offset::raw, 0.5 } }); },
             [] (Writer& q) { points (controllerId (q, 129), { { Offset::raw, 1.0 } }); } });
    // A flush: parameters, no samples and no buses.
    block (w, 0, shape::flush, {}, {}, { [] (Writer& q) { points (id (q, "f1cutoff"), { { Offset::raw, 0.25 } }); } });
    // A plain block after the flush plays out whatever the flush set.
    block (w, 512);
    return w;
}

Writer controllerCalls()
{
    Writer w;
    // Sets, reads back and converts "level" both ways, and parses text for a controller parameter
    // too.
    id (w.call (Call::setParameter), "level").pick (normalised, 0.5);
    id (w.call (Call::getParameter), "level");
    id (w.call (Call::valueToText), "level").pick (normalised, 0.5);
    utf16 (id (w.call (Call::textToValue), "level"), "-6 dB");
    utf16 (controllerId (w.call (Call::textToValue), 1), "0.5");
    w.call (Call::midiAssignment).pick (indices, 0).pick (channels, std::int16_t { 0 }).pick (controllerNumbers, std::int16_t { 1 });
    // Each question with its operands all zero: audio, inputs, the first bus, the first of our parameters, the first program list.
    static constexpr int operandBytes[] = { 2, 3, 2, 0, 0, 1, 1, 1, 1, 2, 4, 4, 3, 1 };
    // Keeps one operand count per question, so a question added later cannot silently shift the
    // scripts.
    static_assert (std::size (operandBytes) == (size_t) Question::count);
    // Each question's number, then that many zero bytes, which read as the first choice of each
    // operand.
    for (std::uint8_t q = 0; q < (std::uint8_t) Question::count; ++q)
    {
        w.call (Call::query).byte (q);
        for (int operand = 0; operand < operandBytes[q]; ++operand)
            w.byte (0);
    }
    // A track named and coloured (the name and the colour, each ended).
    utf16 (w.call (Call::channelContext).byte (2 | 8), "Track 1").pick (messageIntegers, std::int64_t { 0 });
    utf16 (w.call (Call::notify).byte (1).byte ((std::uint8_t) MessageKind::text).byte (1), "hello");
    // The component's and the controller's state are each asked for once.
    w.call (Call::getState);
    w.call (Call::controllerState).byte ((std::uint8_t) ControllerCall::getState);
    return w;
}

Writer states (const juce::MemoryBlock& chunk)
{
    Writer w;
    const auto put = [&] (Stream shape, std::int32_t piece)
    {
        // Stream shape, piece size (4096 is index 0 of pieceBytes), a 16-bit byte count, then the
        // chunk's bytes inline.
        w.byte ((std::uint8_t) shape).pick (pieceBytes, piece).raw ((std::uint16_t) chunk.getSize());
        const auto* bytes = static_cast<const std::uint8_t*> (chunk.getData());
        w.bytes.insert (w.bytes.end(), bytes, bytes + chunk.getSize());
    };
    w.call (Call::setState);
    // The component takes the chunk in 4096-byte pieces, the controller takes the same bytes whole
    // through setComponentState.
    put (Stream::sizedInPieces, 4096);
    w.call (Call::controllerState).byte ((std::uint8_t) ControllerCall::setComponentState);
    put (Stream::sized, 4096);
    w.call (Call::getState);
    // Plays after the state loads, so the read state is heard.
    setUp (w);
    block (w, 512, 0, {}, { [] (Writer& e) { note (e, true, 48); } });
    return w;
}

Writer otherRatesAndBlocks()
{
    Writer w;
    setUp (w);
    block (w, 512, 0, {}, { [] (Writer& e) { note (e, true, 60); } });
    stopAndSetUp (w, 44100.0, 1024);
    block (w, 1024, 0, {}, { [] (Writer& e) { note (e, true, 67); } });
    stopAndSetUp (w, 96000.0, 64);
    // Declared, so this block is the new maximum of 64; then 31, 1 and 0 samples.
    block (w, 0, 0, {}, {}, {}, true);
    block (w, 31);
    block (w, 1);
    block (w, 0);
    return w;
}

Writer busesAndShapes()
{
    Writer w;
    setUp (w);
    // The side chain off, and blocks with only the buses left on.
    w.call (Call::setProcessing).byte (0).call (Call::setActive).byte (0);
    w.call (Call::activateBus).choose (mediaTypes, 0).choose (directions, 0).pick (indices, 1).byte (0);
    w.call (Call::setActive).byte (1).call (Call::setProcessing).byte (1);
    // The bus-count section's two bytes: one input bus and one output bus handed over.
    block (w, 512, shape::busCounts, [] (Writer& s) { s.byte (1).byte (1); }, { [] (Writer& e) { note (e, true, 62); } });
    // A playing transport at 120 bpm in 4/4, and a tone on the input.
    block (w, 512, shape::context | shape::inputFill,
           [] (Writer& s)
           {
               s.raw (std::uint32_t { (1u << 1) | (1u << 9) | (1u << 10) | (1u << 11) | (1u << 13) });
               s.pick (sampleRates, 48000.0).pick (projectSamples, std::int64_t { 0 }).pick (projectSamples, std::int64_t { 0 });
               for (int i = 0; i < 4; ++i)
                   s.pick (tempos, 0.0);
               s.pick (tempos, 120.0).pick (signatureParts, 4).pick (signatureParts, 4).pick (signatureParts, 0);
               s.byte ((std::uint8_t) Fill::tone);
           });
    // A mono output asked for while inactive: taken or refused, the host plays on with what the plug-in says.
    w.call (Call::setProcessing).byte (0).call (Call::setActive).byte (0);
    w.call (Call::busArrangements).choose (arrangementCounts, 2).pick (arrangements, stereo).pick (arrangements, stereo);
    w.choose (arrangementCounts, 1).pick (arrangements, std::uint64_t { 1u << 19 });
    // Asks for output bus 0's arrangement, so the next steps see what the plug-in kept.
    w.call (Call::query).byte ((std::uint8_t) Question::busArrangement).choose (directions, 1).pick (indices, 0);
    return w;
}

Writer connectionMadeAgain()
{
    Writer w;
    // Both sides drop the connection and it is made again before playing, so the block runs on a
    // rebuilt link.
    w.call (Call::connection).byte ((std::uint8_t) Connection::componentLetsGo);
    w.call (Call::connection).byte ((std::uint8_t) Connection::controllerLetsGo);
    w.call (Call::connection).byte ((std::uint8_t) Connection::connectAgain);
    setUp (w);
    block (w, 512, 0, {}, { [] (Writer& e) { note (e, true, 60); } }, { [] (Writer& q) { points (id (q, "level"), { { Offset::raw, 0.6 } }); } });
    return w;
}

// Renders the bytes as one dictionary line: each byte as \xHH between double quotes, e.g. {1, 255}
// gives "\x01\xFF".
std::string quoted (const std::vector<std::uint8_t>& bytes)
{
    std::string line ("\"");
    for (const auto b : bytes)
    {
        char hex[5];
        // Four characters and the terminator fit hex[5] exactly.
        std::snprintf (hex, sizeof (hex), "\\x%02X", b);
        line += hex;
    }
    return line + "\"";
}
} // namespace
} // namespace host_call_seeds

std::vector<Seed> hostCallSeeds()
{
    using namespace host_call_seeds;
    // The default state of a fresh processor becomes the chunk that the states seed feeds to both
    // component and controller.
    OrvoProcessor processor;
    const auto chunk = hostilechunks::asSaved (staterig::saveOf (processor), false);
    // Few and long: each input costs a fresh plug-in, and the suite replays them all.
    const auto joined = [] (Writer first, const Writer& second)
    {
        // A host stops the plug-in before it sets it up again.
        first.call (Call::setProcessing).byte (0).call (Call::setActive).byte (0);
        // first is taken by value, so the stop and second's bytes go onto a copy; each second
        // session starts with its own setup.
        first.bytes.insert (first.bytes.end(), second.bytes.begin(), second.bytes.end());
        return first;
    };
    // Five seeds, each naming the sessions it holds.
    return { seedOf ("a-host-plays-a-note-then-at-other-rates-and-blocks", joined (playsANote(), otherRatesAndBlocks())),
             seedOf ("every-event-kind-parameter-points-controllers-and-a-flush", joined (everyEventKind(), parameterPoints())),
             seedOf ("controller-calls-questions-a-track-a-message-and-the-connection-made-again",
                     joined (controllerCalls(), connectionMadeAgain())),
             seedOf ("the-default-state-to-component-and-controller", states (chunk)),
             seedOf ("buses-switched-a-transport-and-a-mono-output", busesAndShapes()) };
}

juce::String hostCallWords()
{
    using namespace host_call_seeds;
    // Each word is a whole Writer's bytes; rendering happens at the end.
    std::vector<std::vector<std::uint8_t>> words;
    const auto add = [&] (const Writer& w) { words.push_back (w.bytes); };
    Writer w;
    add (setUp (w));
    add (Writer().call (Call::setActive).byte (1));
    add (Writer().call (Call::setProcessing).byte (1));
    // Assigning a fresh Writer empties w, which setUp filled for the first word, so each word
    // starts empty.
    add (block (w = Writer(), 512, 0, {}, { [] (Writer& e) { note (e, true, 60); } }));
    add (block (w = Writer(), 0, 0, {}, { [] (Writer& e) { note (e, true, 60); } }, {}, true));
    add (stopAndSetUp (w = Writer(), 44100.0, 1024));
    // Values that broke plug-ins before, in the bytes a raw operand reads.
    for (const double value : { nan, inf, -inf, -0.0, 1.0e300 })
        add (Writer().raw (value));
    add (Writer().raw ((float) nan));
    add (Writer().raw (std::int32_t { -1 }));
    add (Writer().raw (std::int32_t { 0x7fffffff }));
    // Unpaired surrogates, and number texts past a double's range, in UTF-16.
    add (Writer().raw (std::uint16_t { 0xd800 }));
    add (Writer().raw (std::uint16_t { 0xdfff }));
    for (const auto* text : { "nan", "inf", "-inf", "1e309", "-0" })
    {
        Writer t;
        utf16 (t, text);
        // Drops the length byte, leaving only the units, which can then match a text's body
        // anywhere in an input.
        t.bytes.erase (t.bytes.begin());
        add (t);
    }
    juce::String lines;
    for (const auto& word : words)
        lines << quoted (word) << "\n";
    return lines;
}
} // namespace qv::fuzz
