// The modulation sources shared by all notes, rendered once per sub-block
// before any voice: the external input, the followers, the joystick, the mod
// wheel, the macros and the harmonic tremolo's gains, plus the global matrix
// router and the effects chain's feed.

#include "engine/OrvoProcessor.h"

namespace
{
/** Left and right of one input bus inside the block's buffer; null when
    the bus is off or lies beyond the buffer. */
struct BusChannels
{
    const float* left = nullptr;
    const float* right = nullptr;
    // Only left is checked, because both pointers are set together; for a mono bus, right points
    // at the same channel as left.
    bool used() const noexcept { return left != nullptr; }
};

// These are the indices of the channel choice. mixBus treats extSum, and any value it doesn't
// name, as the mean of left and right.
enum ExternalChannels { extSum = 0, extLeft, extRight, extDifference };
enum FollowerChannels { folStereo = 0, folLeft, folRight, folSum, folDifference };

// Truncates the stored float toward zero, then clamps it. For example, 3.9 with lastIndex 2
// becomes 3 and then 2.
int choice (const std::atomic<float>* p, int lastIndex) noexcept
{
    return juce::jlimit (0, lastIndex, (int) GlobalSourceState::read (p));
}

// A one-pole ramp towards a fixed target. state persists across calls, so a ramp carries on over
// sub-blocks; with k 0.5 from 0 towards 1 it writes 0.5, 0.75, 0.875. A count of 0 leaves state
// untouched.
void smooth (float* channel, int count, float& state, float target, float k) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        state += (target - state) * k;
        channel[i] = state;
    }
}

// Smooths a signal in place with the one-pole of the control sources.
void smoothSignal (float* channel, int count, float& state, float k) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        state += (channel[i] - state) * k;
        channel[i] = state;
    }
}

// Fills out with one signal of a bus for the external input or a follower.
void mixBus (float* out, const BusChannels& bus, int count, int mode, bool add) noexcept
{
    // bus must be used: both pointers are read. Sum and difference are halved, so a full-scale
    // signal on both sides gives a sum of 1 and a difference of 0.
    for (int i = 0; i < count; ++i)
    {
        const float l = bus.left[i], r = bus.right[i];
        float v;
        switch (mode)
        {
            case extLeft:       v = l; break;
            case extRight:      v = r; break;
            case extDifference: v = 0.5f * (l - r); break;
            default:            v = 0.5f * (l + r); break;
        }
        out[i] = add ? out[i] + v : v;
    }
}
} // namespace

void OrvoProcessor::renderGlobals (const juce::AudioBuffer<float>& buffer, int start, int count)
{
    // count is limited to the capacity of globalSources, and it is recorded for the voices before
    // the early return, so an empty sub-block is recorded as 0 too.
    count = juce::jlimit (0, globalSources.getNumSamples(), count);
    voiceContext.globalSampleCount = count;
    if (count == 0)
        return;

    // 1. Where the input buses sit in the block's buffer.
    std::array<BusChannels, 2> buses;
    {
        // Channel offsets add up in bus order, and a disabled bus adds 0, so bus 1 starts right
        // after bus 0's channels.
        int firstChannel = 0;
        for (int b = 0; b < 2; ++b)
        {
            const auto* bus = getBus (true, b);
            const int channels = bus != nullptr && bus->isEnabled() ? bus->getNumberOfChannels() : 0;
            if (channels > 0 && firstChannel < buffer.getNumChannels())
            {
                // A mono bus, or one whose second channel lies past the buffer, reads one channel
                // twice. For example, with a 3-channel buffer, a stereo bus 1 starting at channel
                // 2 gets 2 for right.
                const int right = (channels > 1 && firstChannel + 1 < buffer.getNumChannels()) ? firstChannel + 1 : firstChannel;
                buses[(size_t) b] = { buffer.getReadPointer (firstChannel, start), buffer.getReadPointer (right, start) };
            }
            firstChannel += channels;
        }
    }
    const auto selectedBuses = [&buses] (int busChoice)
    {
        // A choice of 0 takes bus 0 only, 1 takes bus 1 only, and 2 takes both; a bus that isn't
        // present is skipped.
        return std::array<bool, 2> { busChoice != 1 && buses[0].used(), busChoice != 0 && buses[1].used() };
    };

    auto& p = globalState.parameters;
    const float k = globalState.smoothing;

    // 2. External input.
    {
        auto* ext = globalSources.getWritePointer (globalchannel::externalInput);
        // mixBus adds into ext, so it must start at zero; with no bus selected, the input stays
        // silent.
        juce::FloatVectorOperations::clear (ext, count);
        const auto use = selectedBuses (choice (p.extBus, 2));
        const int mode = choice (p.extChannels, 3);
        for (int b = 0; b < 2; ++b)
            if (use[(size_t) b])
                mixBus (ext, buses[(size_t) b], count, mode, true);
        const float gainDb = GlobalSourceState::read (p.extGain);
        // -100 dB or less mutes the input. Otherwise -6 dB, for example, multiplies it by about
        // 0.501.
        juce::FloatVectorOperations::multiply (ext, gainDb <= -100.0f ? 0.0f : juce::Decibels::decibelsToGain (gainDb, -1000.0f), count);
        const auto range = juce::FloatVectorOperations::findMinAndMax (ext, count);
        const float peak = std::max (std::abs (range.getStart()), std::abs (range.getEnd()));
        // The meter holds the largest peak: a quieter sub-block never lowers it here.
        if (peak > inputPeak.load (std::memory_order_relaxed))
            inputPeak.store (peak, std::memory_order_relaxed);
    }

    // 3. Joystick: the recorder writes the live stick or its replayed gesture
    //    (and records the stick when armed); both axes are then smoothed.
    {
        auto* joyX = globalSources.getWritePointer (globalchannel::joystickX);
        auto* joyY = globalSources.getWritePointer (globalchannel::joystickY);
        qv::JoystickRecorder::Block step;
        step.numSamples = count;
        step.sampleRate = currentSampleRate;
        step.tempo = tempoInUse;
        step.x = GlobalSourceState::read (p.joyX);
        step.y = GlobalSourceState::read (p.joyY);
        // Beat positions are passed only when they were filled for this block and the whole
        // sub-block lies inside the array.
        const bool positionsFit = blockTimeline.positionsPresent && (size_t) (start + count) <= hostBeatPositions.size();
        step.beatPositions = positionsFit ? hostBeatPositions.data() + start : nullptr;
        step.followsHost = blockTimeline.followsHost;
        step.hostSamplePosition = hostSamplePositionAt (start);
        recorder.process (step, joyX, joyY);
        // The recorder writes and records the raw values; only the output is smoothed, and the
        // states carry over between sub-blocks.
        smoothSignal (joyX, count, globalState.joystickXState, k);
        smoothSignal (joyY, count, globalState.joystickYState, k);
    }

    // 4. Mod wheel, moving at the exact sample of each controller 1 message
    //    although the note handler takes the message later in the sub-block.
    {
        auto* wheel = globalSources.getWritePointer (globalchannel::modWheel);
        // This is the wheel value before this sub-block's messages take effect.
        float target = noteHandler.controllers.modWheel;
        int done = 0;
        for (const auto metadata : subBlockMidi)
        {
            const auto message = metadata.getMessage();
            if (! message.isControllerOfType (1))
                continue;
            // Clamping to done..count keeps each span from going negative, even for unordered or
            // out-of-range positions. With count 64 and a message at 20, samples 0–19 ramp towards
            // the old target and 20–63 towards the new one.
            const int at = juce::jlimit (done, count, metadata.samplePosition);
            smooth (wheel + done, at - done, globalState.wheelState, target, k);
            done = at;
            // A controller value of 0–127 maps to 0–1.
            target = (float) message.getControllerValue() / 127.0f;
        }
        smooth (wheel + done, count - done, globalState.wheelState, target, k);
    }

    // 5. Macros, towards the values read at the sub-block start.
    for (size_t n = 0; n < 4; ++n)
        smooth (globalSources.getWritePointer (globalchannel::firstMacro + (int) n), count, globalState.macroStates[n],
                GlobalSourceState::read (p.macros[n]), k);

    // 6. Follower inputs: up to four signals per follower.
    std::array<std::array<const float*, qv::follower::Detector::maxInputs>, 3> followerInputs {};
    // A bus gives at most two inputs per follower, so both buses in stereo give four.
    std::array<int, 3> followerInputCount {};
    std::array<qv::follower::Settings, 3> followerSettings;
    for (int f = 0; f < 3; ++f)
    {
        const auto& fp = followerParameters[(size_t) f];
        followerSettings[(size_t) f] = fp.read();
        const auto use = selectedBuses (choice (fp.bus, 2));
        const int mode = choice (fp.channels, 4);
        auto& inputs = followerInputs[(size_t) f];
        auto& n = followerInputCount[(size_t) f];
        for (int b = 0; b < 2; ++b)
        {
            if (! use[(size_t) b])
                continue;
            const auto& bus = buses[(size_t) b];
            switch (mode)
            {
                case folStereo: inputs[(size_t) n++] = bus.left; inputs[(size_t) n++] = bus.right; break;
                case folLeft:   inputs[(size_t) n++] = bus.left; break;
                case folRight:  inputs[(size_t) n++] = bus.right; break;
                default:
                {
                    // Each follower–bus pair has its own scratch channel, so one mix never
                    // overwrites another; follower 2 on bus 1 uses channel 5.
                    auto* scratch = followerInput.getWritePointer (f * 2 + b);
                    // folSum takes the mean; folDifference takes half of left minus right.
                    mixBus (scratch, bus, count, mode == folSum ? extSum : extDifference, false);
                    inputs[(size_t) n++] = scratch;
                    break;
                }
            }
        }
    }

    // 7. Does the global router have to run per sample?
    const bool followerTimesRouted = routes.reachesFollowerTimes;
    const bool effectsRouted = routes.reachesEffects;
    // The router runs per sample for follower times, for effects, or when globalRouterRequested is
    // set. When follower times aren't routed, the followers run on the whole sub-block first.
    const bool routerNeeded = followerTimesRouted || effectsRouted || globalRouterRequested;

    // 8. Followers and global routing.
    if (! followerTimesRouted)
        for (size_t f = 0; f < 3; ++f)
            followers[f].process (followerInputs[f].data(), followerInputCount[f],
                                  globalSources.getWritePointer (globalchannel::firstFollower + (int) f), count, followerSettings[f]);

    if (routerNeeded)
    {
        const float morph = GlobalSourceState::read (p.morph);
        const int firstFollowerTime = matrixLayout->firstFollowerTimeDestination();
        const int firstEffect = matrixLayout->firstEffectDestination();
        auto* sourceValues = globalState.sourceValues.data();
        std::array<float, 3> runPeaks {};
        std::array<const float*, qv::follower::Detector::maxInputs> oneSample {};

        for (int i = 0; i < count; ++i)
        {
            for (int c = 0; c < globalchannel::routedCount; ++c)
                sourceValues[globalState.sourceRows[(size_t) c]] = globalSources.getSample (c, i);
            // A follower's output for this sample depends on the router's result, so the router
            // sees each follower's value from the previous sample.
            if (followerTimesRouted)
                for (int f = 0; f < 3; ++f)
                    sourceValues[globalState.sourceRows[(size_t) (globalchannel::firstFollower + f)]] = globalState.lastFollowerValues[(size_t) f];

            globalRouter.evaluate (routes, sourceValues, morph);

            if (followerTimesRouted)
            {
                for (size_t f = 0; f < 3; ++f)
                {
                    auto settings = followerSettings[f];
                    // Attack uses the even destination of each pair and release the odd one. A
                    // routed value v scales a time by 2^(4v): 1 gives ×16, −1 gives ×1/16, and 0
                    // leaves it unchanged.
                    settings.attackSeconds *= std::exp2 (4.0f * globalRouter.value (firstFollowerTime + 2 * (int) f));
                    settings.releaseSeconds *= std::exp2 (4.0f * globalRouter.value (firstFollowerTime + 2 * (int) f + 1));
                    for (int n = 0; n < followerInputCount[f]; ++n)
                        oneSample[(size_t) n] = followerInputs[f][(size_t) n] + i;
                    auto* out = globalSources.getWritePointer (globalchannel::firstFollower + (int) f) + i;
                    followers[f].process (oneSample.data(), followerInputCount[f], out, 1, settings);
                    globalState.lastFollowerValues[f] = *out;
                    // The largest peak reported over the run is written back with setPeak after
                    // the loop.
                    runPeaks[f] = std::max (runPeaks[f], followers[f].getPeak());
                }
            }

            if (effectsRouted)
            {
                // fxModulation holds one record per sample, indexed by the sample's offset in the
                // sub-block.
                auto& record = fxModulation[(size_t) i].values;
                for (size_t e = 0; e < record.size(); ++e)
                    record[e] = globalRouter.value (firstEffect + (int) e);
            }
        }

        if (followerTimesRouted)
            for (size_t f = 0; f < 3; ++f)
                followers[f].setPeak (runPeaks[f]);
    }

    // The last sample becomes the previous value that a routed run in the next sub-block starts
    // from.
    if (! followerTimesRouted)
        for (size_t f = 0; f < 3; ++f)
            globalState.lastFollowerValues[f] = globalSources.getSample (globalchannel::firstFollower + (int) f, count - 1);

    // 9 and 10. Effects context and feed.
    fxContext.sampleRate = currentSampleRate;
    fxContext.tempo = tempoInUse;
    // The chain is primed once, before its first feed.
    if (! fxPrimed)
    {
        fxChain.prime (fxParameters);
        fxPrimed = true;
    }
    // Without effect routes, null is passed and the chain gets no per-sample modulation.
    fxChain.feed (fxParameters, count, effectsRouted ? fxModulation.data() : nullptr);

    // 11. Harmonic tremolo gains for the voices: odd harmonics on channel 11,
    //     even on channel 12, opposite phases of one LFO.
    {
        auto* odd = globalSources.getWritePointer (globalchannel::oddHarmonicGain);
        auto* even = globalSources.getWritePointer (globalchannel::evenHarmonicGain);
        const auto* phase = fxChain.getVoiceTremoloPhase();
        const auto* depth = fxChain.getVoiceTremoloDepth();
        if (fxChain.getVoiceTremoloMode() == 0 && phase != nullptr && depth != nullptr)
        {
            for (int i = 0; i < count; ++i)
            {
                const float s = std::sin (juce::MathConstants<float>::twoPi * phase[i]);
                // The odd and even gains dip in opposite phases. With depth 1, s = 1 gives odd 1
                // and even 0, s = −1 gives odd 0 and even 1, and s = 0 gives 0.5 for both. Depth 0
                // leaves both at 1.
                odd[i] = 1.0f - 0.5f * depth[i] * (1.0f - s);
                even[i] = 1.0f - 0.5f * depth[i] * (1.0f + s);
            }
        }
        else
        {
            // In any other mode, or without a phase or depth, both harmonic sets pass at unity
            // gain.
            juce::FloatVectorOperations::fill (odd, 1.0f, count);
            juce::FloatVectorOperations::fill (even, 1.0f, count);
        }
    }

    // 12. Do the effects need the held notes?
    effectsTrackNotes = fxChain.needsNotes (fxParameters);
}
