#pragma once

#include "JuceIncludes.h"

#include "fuzz/HostCallScript.h"
#include "fuzz/Vst3HostObjects.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

/*  The blocks the vst3_host_calls fuzz target hands the plug-in's process:
    each read from a script's process step (fuzz/HostCallScript.h) into
    buffers and lists reserved once, so the host makes no heap call while
    the plug-in processes. A block has any length, buses and channels in any
    number, arrays left null, a transport of any values, an input of
    silence, a tone, NaN, infinity, 1e30 or denormals, events of every kind
    and parameter points on any id. The host fills every output channel it
    hands over with NaN first, so a channel the plug-in leaves unwritten is
    seen. Only files built with the SDK's include path include this header. */

namespace qv::fuzz::vst3block
{
using namespace Steinberg;

class Blocks
{
public:
    /** The longest block the host hands buffers for; a longer one comes with no buses at all. */
    static constexpr int bufferSamples = 65536;
    static constexpr int busesAtMost = 3;
    static constexpr int channelsAtMost = 8;

    Blocks();

    /** The next block of the script. `declared` is the maximum the last
        accepted set-up declared, for the lengths named after it;
        `parameterId` reads a parameter operand. */
    Vst::ProcessData& read (hostcalls::Reader& in, int32 declared, const std::function<Vst::ParamID()>& parameterId);

    /** A block of stereo buses and silent inputs, with a note at its first sample when `note`. */
    Vst::ProcessData& plain (int32 samples, bool note);

    /** Whether the last block read holds events or parameter points, which may change the sound for good. */
    bool movesSound() const;

    /** Where the plug-in left a sample not finite in a channel of an output
        bus it has (the first `pluginBuses`) and the host activated: "bus b,
        channel c, sample s of n"; empty when every one is finite. */
    juce::String unwritten (const Vst::ProcessData& data, int32 pluginBuses, const bool* active) const;

    /** The loudest sample of the main output's two channels in the last block; infinity when one is not finite. */
    float peak (int32 samples) const;

private:
    int32 length (hostcalls::Reader& in, int32 declared);
    int32 offset (hostcalls::Reader& in, int32 samples);
    void fill (hostcalls::Fill kind, int32 samples, int32 buses, const int32* channels);
    void readEvents (hostcalls::Reader& in, int32 samples);
    Vst::Event event (hostcalls::Reader& in, int32 samples);
    const Vst::TChar* eventText (hostcalls::Reader& in, uint32& length);
    void readChanges (hostcalls::Reader& in, int32 samples, const std::function<Vst::ParamID()>& parameterId);
    Vst::ProcessData& dataOf (int32 samples, int32 inputs, int32 outputs);

    std::vector<std::vector<float>> inputs, outputs;
    float* inputPointers[busesAtMost][channelsAtMost] {};
    float* outputPointers[busesAtMost][channelsAtMost] {};
    Vst::AudioBusBuffers inputBuses[busesAtMost], outputBuses[busesAtMost];
    hostobjects::Events events;
    hostobjects::Changes changes, reported;
    std::deque<std::u16string> texts;
    Vst::ProcessContext context {};
    Vst::ProcessData data {};
};
} // namespace qv::fuzz::vst3block
