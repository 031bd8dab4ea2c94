/*
 * Builds each process block the fuzzer hands a VST3 plug-in, reading its shape from a script
 * Reader: length, bus and channel counts, null arrays, transport, input fill, events and parameter
 * points. The constructor sizes the sample buffers, pointer tables, event list and change queues
 * once. read then reads the script through length, readEvents (via event, eventText and offset)
 * and readChanges, fills the buffers, and points a ProcessData at them through dataOf. plain
 * builds a fixed stereo block with an optional note for a closing check. Every output channel
 * handed over is filled with NaN first, so unwritten and peak can spot samples the plug-in never
 * wrote. The returned ProcessData refers into members and is rebuilt by the next read or plain.
 */
#include "fuzz/Vst3HostBlock.h"

#include <pluginterfaces/vst/ivstnoteexpression.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv::fuzz::vst3block
{
using namespace hostcalls;

namespace
{
// No channel is marked silent, so nothing tells the plug-in it may skip reading a channel.
Vst::AudioBusBuffers busOf (int32 channels, float** pointers)
{
    Vst::AudioBusBuffers bus;
    bus.numChannels = channels;
    bus.silenceFlags = 0;
    bus.channelBuffers32 = pointers;
    return bus;
}
} // namespace

// One vector of bufferSamples floats is made for each bus and channel pair, busesAtMost times
// channelsAtMost for inputs and again for outputs; each change queue gets the largest point count
// as its capacity.
Blocks::Blocks()
    : inputs ((size_t) (busesAtMost * channelsAtMost), std::vector<float> ((size_t) bufferSamples)),
      outputs ((size_t) (busesAtMost * channelsAtMost), std::vector<float> ((size_t) bufferSamples)),
      events ((size_t) manyEvents),
      changes ((size_t) queuesAtMost, (size_t) pointCounts.back()),
      // The wrapper reports each parameter that changed, with its last value.
      reported (4096, 4)
{
    for (int b = 0; b < busesAtMost; ++b)
        for (int c = 0; c < channelsAtMost; ++c)
        {
            // Buffers are flattened bus by bus: bus 1, channel 2 is vector 1 * 8 + 2 = 10. The
            // vectors are never resized afterwards, so these pointers stay valid.
            inputPointers[b][c] = inputs[(size_t) (b * channelsAtMost + c)].data();
            outputPointers[b][c] = outputs[(size_t) (b * channelsAtMost + c)].data();
        }
}

int32 Blocks::length (Reader& in, int32 declared)
{
    // A byte below the table's size picks a fixed length; the four values above it are taken as
    // Declared cases, lengths relative to the last accepted set-up.
    const auto index = in.byte() % (processLengths.size() + 4);
    if (index < processLengths.size())
        return processLengths[index];
    // Widened to 64 bits so that adding one or doubling cannot overflow before the result is
    // brought back into range: a declared maximum of 2147483647 stays at that value for oneMore,
    // and doubling -2147483648 clamps to -2147483648.
    const auto wanted = (std::int64_t) declared;
    switch ((Declared) index)
    {
        case Declared::same: return declared;
        case Declared::oneMore: return (int32) std::min<std::int64_t> (wanted + 1, std::numeric_limits<int32>::max());
        case Declared::twice:
            return (int32) std::clamp<std::int64_t> (wanted * 2, std::numeric_limits<int32>::min(), std::numeric_limits<int32>::max());
        case Declared::raw: break;
    }
    // raw, and any index the switch does not name, takes four bytes from the script as the length,
    // negative ones included.
    return in.raw<int32>();
}

int32 Blocks::offset (Reader& in, int32 samples)
{
    // The same scheme as length: a table of fixed offsets, then three cases relative to the
    // block's length.
    const auto index = in.byte() % (offsets.size() + 3);
    if (index < offsets.size())
        return offsets[index];
    switch ((Offset) index)
    {
        // A block of the lowest length has no last sample: the offset stays at that length.
        case Offset::last: return samples > std::numeric_limits<int32>::min() ? samples - 1 : samples;
        // One past the last sample, so the offset equals the length.
        case Offset::pastTheEnd: return samples;
        case Offset::raw: break;
    }
    return in.raw<int32>();
}

void Blocks::fill (Fill kind, int32 samples, int32 buses, const int32* channels)
{
    // The value is chosen once for the whole fill. 1e-40 lies below the smallest normal float, and
    // 1e30 squared overflows float.
    const auto value = kind == Fill::notANumber ? std::numeric_limits<float>::quiet_NaN()
                       : kind == Fill::infinity ? std::numeric_limits<float>::infinity()
                       : kind == Fill::huge     ? 1.0e30f
                       : kind == Fill::denormal ? 1.0e-40f
                                                : 0.0f;
    // Only the first `buses` buses and their counted channels are written. read passes zero buses
    // whenever the length exceeds bufferSamples, so the writes stay inside the vectors.
    for (int32 b = 0; b < buses; ++b)
        for (int32 c = 0; c < channels[b]; ++c)
            for (int32 s = 0; s < samples; ++s)
                inputPointers[b][c][s] = kind == Fill::tone ? 0.5f * std::sin ((float) s * 0.0576f) : value;
}

void Blocks::readEvents (Reader& in, int32 samples)
{
    auto& list = events.events;
    list.clear();
    // The texts are cleared only together with the events that point into them.
    texts.clear();
    // A count byte below the mark gives up to 255 events; the mark asks for two more bytes, giving
    // 256 + raw % (manyEvents - 255), a count from 256 up to manyEvents.
    int count = in.byte();
    if (count == manyEventsMark)
        count = 256 + in.raw<std::uint16_t>() % (manyEvents - 255);
    // Event i beyond the decoded ones copies event i % decoded. A count of zero leaves decoded at
    // zero, and neither loop runs.
    const auto decoded = std::min (count, decodedEventsAtMost);
    for (int i = 0; i < decoded; ++i)
        list.push_back (event (in, samples));
    // The rest repeat them: a host's block of thousands of events costs the script a few bytes.
    for (int i = decoded; i < count; ++i)
        list.push_back (list[(size_t) (i % decoded)]);
}

const Vst::TChar* Blocks::eventText (Reader& in, uint32& length)
{
    // A deque keeps its earlier strings in place when a new one is added, so pointers handed to
    // earlier events of this block stay valid.
    texts.push_back (in.text());
    length = (uint32) texts.back().size();
    // The length counts UTF-16 units; c_str supplies the terminating zero after them.
    return reinterpret_cast<const Vst::TChar*> (texts.back().c_str());
}

Vst::Event Blocks::event (Reader& in, int32 samples)
{
    // Zeroed first, so bus index, offset and unset fields all start at zero.
    Vst::Event e {};
    e.flags = Vst::Event::kIsLive;
    // count cannot come out of the modulo; it shares the legacy controller case so every enum
    // value has a branch.
    switch ((EventKind) (in.byte() % (std::uint8_t) EventKind::count))
    {
        case EventKind::noteOn:
            e.type = Vst::Event::kNoteOnEvent;
            e.noteOn.channel = in.pick (channels);
            e.noteOn.pitch = in.pick (pitches);
            e.noteOn.velocity = in.pick (velocities);
            // -1 is the SDK's value for an event with no note id.
            e.noteOn.noteId = -1;
            break;
        case EventKind::noteOff:
            e.type = Vst::Event::kNoteOffEvent;
            e.noteOff.channel = in.pick (channels);
            e.noteOff.pitch = in.pick (pitches);
            e.noteOff.velocity = in.pick (velocities);
            e.noteOff.noteId = -1;
            break;
        case EventKind::data:
        {
            e.type = Vst::Event::kDataEvent;
            std::size_t got = 0;
            // The byte asks for up to 255 bytes; got receives how many were actually taken, and
            // zero hands a null pointer with size zero.
            const auto* bytes = in.take (in.byte(), got);
            e.data.type = Vst::DataEvent::kMidiSysEx;
            e.data.size = (uint32) got;
            e.data.bytes = got > 0 ? bytes : nullptr;
            break;
        }
        case EventKind::polyPressure:
            e.type = Vst::Event::kPolyPressureEvent;
            e.polyPressure.channel = in.pick (channels);
            e.polyPressure.pitch = in.pick (pitches);
            e.polyPressure.pressure = in.pick (velocities);
            e.polyPressure.noteId = -1;
            break;
        case EventKind::expressionValue:
            e.type = Vst::Event::kNoteExpressionValueEvent;
            e.noteExpressionValue.typeId = in.byte() % 8;
            e.noteExpressionValue.noteId = in.pick (indices);
            e.noteExpressionValue.value = in.pick (normalised);
            break;
        case EventKind::expressionText:
        {
            e.type = Vst::Event::kNoteExpressionTextEvent;
            e.noteExpressionText.typeId = in.byte() % 8;
            e.noteExpressionText.noteId = in.pick (indices);
            uint32 length = 0;
            e.noteExpressionText.text = eventText (in, length);
            e.noteExpressionText.textLen = length;
            break;
        }
        case EventKind::chord:
        {
            e.type = Vst::Event::kChordEvent;
            e.chord.root = in.pick (pitches);
            e.chord.bassNote = in.pick (pitches);
            e.chord.mask = in.raw<int16>();
            uint32 length = 0;
            e.chord.text = eventText (in, length);
            e.chord.textLen = (uint16) length;
            break;
        }
        case EventKind::scale:
        {
            e.type = Vst::Event::kScaleEvent;
            e.scale.root = in.pick (pitches);
            e.scale.mask = in.raw<int16>();
            uint32 length = 0;
            e.scale.text = eventText (in, length);
            e.scale.textLen = (uint16) length;
            break;
        }
        case EventKind::legacyController:
        case EventKind::count:
            e.type = Vst::Event::kLegacyMIDICCOutEvent;
            e.midiCCOut.controlNumber = in.byte();
            e.midiCCOut.channel = (int8) in.byte();
            e.midiCCOut.value = (int8) in.byte();
            e.midiCCOut.value2 = (int8) in.byte();
            break;
    }
    // The offset is read after the kind's own fields, so the script orders them as kind, fields,
    // offset.
    e.sampleOffset = offset (in, samples);
    return e;
}

void Blocks::readChanges (Reader& in, int32 samples, const std::function<Vst::ParamID()>& parameterId)
{
    changes.clear();
    // Between zero and queuesAtMost queues.
    const int queues = in.byte() % (queuesAtMost + 1);
    for (int q = 0; q < queues; ++q)
    {
        int32 index = 0;
        // parameterId reads from the same script, before the point count, so each queue's bytes
        // run id, count, then points.
        auto* queue = static_cast<hostobjects::Queue*> (changes.addParameterData (parameterId(), index));
        const auto points = pointCounts[in.byte() % pointCounts.size()];
        const auto decoded = std::min (points, decodedPointsAtMost);
        auto& list = queue->points;
        for (int p = 0; p < decoded; ++p)
        {
            const auto where = offset (in, samples);
            list.push_back ({ where, in.pick (normalised) });
        }
        // Repeats stop at the capacity the constructor reserved, so the list never grows past it.
        for (int p = decoded; p < points && list.size() < list.capacity(); ++p)
            list.push_back (list[(size_t) (p % decoded)]);
    }
}

Vst::ProcessData& Blocks::dataOf (int32 samples, int32 inputCount, int32 outputCount)
{
    // Reset whole so that no field of the previous block survives; reported is emptied so it only
    // gathers this block's output changes.
    data = {};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = samples;
    data.numInputs = inputCount;
    data.numOutputs = outputCount;
    data.inputs = inputBuses;
    data.outputs = outputBuses;
    data.inputParameterChanges = &changes;
    reported.clear();
    data.outputParameterChanges = &reported;
    data.inputEvents = &events;
    return data;
}

Vst::ProcessData& Blocks::read (Reader& in, int32 declared, const std::function<Vst::ParamID()>& parameterId)
{
    auto samples = length (in, declared);
    const auto shape = in.byte();
    // Without the bus bit: two inputs and one output, the layout the closing set-up arranges.
    int32 inputCount = 2, outputCount = 1;
    if ((shape & shape::busCounts) != 0)
    {
        // Zero to three input buses and zero to two output buses.
        inputCount = in.byte() % 4;
        outputCount = in.byte() % 3;
    }
    int32 inputChannels[busesAtMost] = { 2, 2, 2 }, outputChannels[busesAtMost] = { 2, 2, 2 };
    if ((shape & shape::channelCounts) != 0)
    {
        for (int b = 0; b < inputCount; ++b)
            inputChannels[b] = in.choose (channelCounts);
        for (int b = 0; b < outputCount; ++b)
            outputChannels[b] = in.choose (channelCounts);
    }
    // 0 to 2 strip an input bus's channel array, 3 to 5 an output bus's (4 means output bus 1); -1
    // strips none.
    const int withoutChannels = (shape & shape::nullChannels) != 0 ? in.byte() % (busesAtMost * 2) : -1;
    context = {};
    if ((shape & shape::context) != 0)
    {
        context.state = in.raw<uint32>();
        context.sampleRate = in.pick (sampleRates);
        context.projectTimeSamples = in.pick (projectSamples);
        context.continousTimeSamples = in.pick (projectSamples);
        context.projectTimeMusic = in.pick (tempos);
        context.barPositionMusic = in.pick (tempos);
        context.cycleStartMusic = in.pick (tempos);
        context.cycleEndMusic = in.pick (tempos);
        context.tempo = in.pick (tempos);
        context.timeSigNumerator = in.pick (signatureParts);
        context.timeSigDenominator = in.pick (signatureParts);
        context.samplesToNextClock = in.pick (signatureParts);
    }
    const auto fillKind = (shape & shape::inputFill) != 0 ? (Fill) (in.byte() % (std::uint8_t) Fill::count) : Fill::silence;
    // Events and points are read before the buffer decision, so the script's layout does not
    // depend on the length.
    readEvents (in, samples);
    readChanges (in, samples, parameterId);

    // A block longer than the host's buffers comes with none: the plug-in may touch no sample of it.
    const bool buffers = samples <= bufferSamples && (shape & shape::flush) == 0;
    if (! buffers)
        inputCount = outputCount = 0;
    // A flush block goes out with zero samples and no buses.
    if ((shape & shape::flush) != 0)
        samples = 0;
    // A negative length fills nothing.
    const auto filled = std::max<int32> (0, samples);
    fill (fillKind, filled, inputCount, inputChannels);
    for (int b = 0; b < busesAtMost; ++b)
    {
        inputBuses[b] = busOf (inputChannels[b], inputPointers[b]);
        outputBuses[b] = busOf (outputChannels[b], outputPointers[b]);
        // Only output buses in use get NaN; all three bus structures are still rebuilt, so no
        // stale count survives.
        for (int c = 0; c < (b < outputCount ? outputChannels[b] : 0); ++c)
            std::fill_n (outputPointers[b][c], filled, std::numeric_limits<float>::quiet_NaN());
    }
    // The channel array is dropped after filling, so the pointer tables themselves are left
    // intact.
    if (withoutChannels >= 0)
        (withoutChannels < busesAtMost ? inputBuses[withoutChannels] : outputBuses[withoutChannels - busesAtMost]).channelBuffers32 = nullptr;

    auto& made = dataOf (samples, inputCount, outputCount);
    // The arrays can be null even though their counts are not zero.
    if ((shape & shape::nullInputs) != 0 || ! buffers)
        made.inputs = nullptr;
    if ((shape & shape::nullOutputs) != 0 || ! buffers)
        made.outputs = nullptr;
    made.processContext = (shape & shape::context) != 0 ? &context : nullptr;
    return made;
}

Vst::ProcessData& Blocks::plain (int32 samples, bool note)
{
    events.events.clear();
    if (note)
    {
        // Zeroed, so the note sits on channel 0 at sample 0; 110/127 is about 0.866 normalised.
        Vst::Event e {};
        e.type = Vst::Event::kNoteOnEvent;
        e.noteOn.pitch = 60;
        e.noteOn.velocity = 110.0f / 127.0f;
        e.noteOn.noteId = -1;
        events.events.push_back (e);
    }
    changes.clear();
    const int32 stereo[] = { 2, 2 };
    // Two stereo input buses of silence, and NaN in the first two channels of all three output
    // buses, though the block reports a single output bus.
    fill (Fill::silence, samples, 2, stereo);
    for (int b = 0; b < busesAtMost; ++b)
    {
        inputBuses[b] = busOf (2, inputPointers[b]);
        outputBuses[b] = busOf (2, outputPointers[b]);
        for (int c = 0; c < 2; ++c)
            std::fill_n (outputPointers[b][c], samples, std::numeric_limits<float>::quiet_NaN());
    }
    return dataOf (samples, 2, 1);
}

bool Blocks::movesSound() const
{
    return ! events.events.empty() || changes.used > 0;
}

juce::String Blocks::unwritten (const Vst::ProcessData& block, int32 pluginBuses, const bool* active) const
{
    if (block.outputs == nullptr)
        return {};
    // Only buses present in the block, in the plug-in and in the host's tables are checked.
    const auto buses = std::min<int32> ({ block.numOutputs, pluginBuses, busesAtMost });
    for (int32 b = 0; b < buses; ++b)
    {
        const auto& bus = block.outputs[b];
        // A bus with no channel array ends what the host handed over.
        if (bus.channelBuffers32 == nullptr)
            return {};
        // An inactive bus is skipped, but the buses after it are still checked.
        if (! active[b])
            continue;
        // The first sample that is not finite is reported, e.g. a NaN left at the start of channel
        // 1 gives "bus 0, channel 1, sample 0 of 512".
        for (int32 c = 0; c < bus.numChannels; ++c)
            for (int32 s = 0; s < block.numSamples; ++s)
                if (! std::isfinite (bus.channelBuffers32[c][s]))
                    return "bus " + juce::String (b) + ", channel " + juce::String (c) + ", sample " + juce::String (s) + " of "
                           + juce::String (block.numSamples);
    }
    return {};
}

float Blocks::peak (int32 samples) const
{
    float loudest = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int32 s = 0; s < samples; ++s)
        {
            // Reads the host's first output buffers directly, not the block, so `samples` must not
            // exceed bufferSamples.
            const auto sample = outputPointers[0][c][s];
            if (! std::isfinite (sample))
                return std::numeric_limits<float>::infinity();
            loudest = std::max (loudest, std::abs (sample));
        }
    return loudest;
}
} // namespace qv::fuzz::vst3block
