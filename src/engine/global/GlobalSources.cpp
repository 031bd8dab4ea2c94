/*
 * Fills one buffer channel per shared modulation source for each sub-block; the voices and the
 * global router then read those channels. render runs the parts in a fixed order: external input,
 * joystick, mod wheel and macros, then the followers' inputs and settings, and last the followers
 * and the router. The router pass reads the channels written before it, so that order matters.
 * attach must bind the objects, and prepare must size the buffers, before the first render. The
 * smoother states, lastFollowerValues and the per-sample effect records carry over from one
 * sub-block to the next.
 */
#include "engine/global/GlobalSources.h"

#include "dsp/Primitives.h"
#include "engine/voice/ChannelMessage.h"

#include "matrix/FamilyTables.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>

namespace
{
// These values are the parameter choices. ExternalChannels covers extChannels 0..3, and mixBus
// treats extSum as its default. FollowerChannels covers a follower's channels choice 0..4; stereo,
// left and right hand the bus pointers on directly, while sum and difference go through scratch
// channels.
enum ExternalChannels { extSum = 0, extLeft, extRight, extDifference };
enum FollowerChannels { folStereo = 0, folLeft, folRight, folSum, folDifference };

// Truncates the raw value toward zero and clamps it to 0..lastIndex; an unbound parameter reads as
// 0. For example, 2.7 with lastIndex 2 gives 2, and 5 also gives 2.
int choice (const std::atomic<float>* p, int lastIndex) noexcept
{
    return juce::jlimit (0, lastIndex, (int) (p != nullptr ? p->load() : 0.0f));
}

// Moves a smoother towards a target and writes every step.
void smooth (float* channel, int count, float& state, float target, float k) noexcept
{
    // Each sample closes the fraction k of the gap to a fixed target. With state 0, target 1 and k
    // 0.01 the output runs 0.01, 0.0199, and so on. A count of 0 writes nothing and leaves state
    // unchanged.
    for (int i = 0; i < count; ++i)
    {
        state += (target - state) * k;
        channel[i] = state;
    }
}

// Smooths a signal in place with the one-pole of the control sources.
void smoothSignal (float* channel, int count, float& state, float k) noexcept
{
    // Unlike smooth, the target here is each input sample, so the smoother follows a moving signal
    // and overwrites it with the smoothed result.
    for (int i = 0; i < count; ++i)
    {
        state += (channel[i] - state) * k;
        channel[i] = state;
    }
}

// Fills out with one signal of a bus for the external input or a follower.
void mixBus (float* out, const GlobalSources::BusChannels& bus, int count, int mode, bool add) noexcept
{
    // With add set, the mix accumulates, so two selected buses sum; without it, out is
    // overwritten. The difference is halved like the sum: the same signal on both sides gives 0,
    // and full-scale left alone gives 0.5. Any other mode falls back to the average.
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

void GlobalSources::Parameters::attach (juce::AudioProcessorValueTreeState& tree)
{
    // An id with no parameter leaves a null pointer, which read and choice then treat as 0.
    extBus = tree.getRawParameterValue ("extBus");
    extChannels = tree.getRawParameterValue ("extChannels");
    extGain = tree.getRawParameterValue ("extGain");
    joyX = tree.getRawParameterValue ("joyX");
    joyY = tree.getRawParameterValue ("joyY");
    morph = tree.getRawParameterValue ("morph");
    for (int n = 0; n < 4; ++n)
        macros[(size_t) n] = tree.getRawParameterValue ("macro" + juce::String (n + 1));
}

void GlobalSources::attach (juce::AudioProcessorValueTreeState& tree, const Bindings& objects)
{
    // prepare and render dereference every pointer in bound, so the objects must all be set before
    // prepare runs.
    parameters.attach (tree);
    bound = objects;
}

void GlobalSources::prepare (double sampleRate, int maximumBlockSize)
{
    // Keeps at least one sample, so no buffer is ever empty even when the maximum block size is 0.
    const int n = std::max (1, maximumBlockSize);
    const auto& layout = *bound.layout;

    channels.setSize (globalchannel::count, n);
    channels.clear();
    // Until the sources are computed for a sub-block, the harmonic gains
    // stand at 1 so the voices pass unchanged.
    juce::FloatVectorOperations::fill (channels.getWritePointer (globalchannel::oddHarmonicGain), 1.0f, n);
    juce::FloatVectorOperations::fill (channels.getWritePointer (globalchannel::evenHarmonicGain), 1.0f, n);
    // Six scratch channels, one per follower and bus, at index follower * 2 + bus.
    followerScratch.setSize (6, n);
    // One modulation record per sample, indexed by the sample's position in the sub-block.
    effectModulation.assign ((size_t) n, {});
    router.prepare (layout);

    smoothing = (float) qv::dsp::onePoleStep (0.02, sampleRate);
    // Sized for all of the layout's sources; only the rows in sourceRows are written here.
    sourceValues.assign ((size_t) layout.numSources(), 0.0f);

    // The routed global channels are the family's global rows in row order.
    int channel = 0;
    // Channel c receives the c-th family row that isGlobalSource accepts. The loop stops at
    // routedCount, so sourceRows is never written past its end.
    for (int familyRow = 0; familyRow <= 18 && channel < globalchannel::routedCount; ++familyRow)
        if (qv::matrix::family::isGlobalSource (familyRow))
            sourceRows[(size_t) channel++] = layout.firstFamilySource + familyRow;

    // The smoothers start at the current parameter values, so the first sub-block does not glide
    // up from 0.
    joystickXState = read (parameters.joyX);
    joystickYState = read (parameters.joyY);
    for (size_t m = 0; m < 4; ++m)
        macroStates[m] = read (parameters.macros[m]);
    lastFollowerValues.fill (0.0f);
}

void GlobalSources::render (const Block& block)
{
    const int count = block.count;
    // These must run before the router pass, which copies their channels into the source values.
    renderExternalInput (block);
    renderJoystick (block);
    renderModWheel (block);
    renderMacros (count);
    gatherFollowerInputs (block);

    const auto& routes = *bound.routes;
    const bool followerTimesRouted = routes.reachesFollowerTimes;
    effectsRouted = routes.reachesEffects;

    // With follower times unrouted, the followers run on the whole sub-block first, so the router
    // pass below reads their fresh output from the channels.
    if (! followerTimesRouted)
        runFollowers (count);

    if (followerTimesRouted || effectsRouted || block.routerRequested)
        runFollowersAndRouterPerSample (count, followerTimesRouted, effectsRouted);

    // The per-sample pass updates lastFollowerValues as it goes. Otherwise the last sample is kept
    // here, so that switching to per-sample times starts from the current levels.
    if (! followerTimesRouted)
        for (size_t f = 0; f < 3; ++f)
            lastFollowerValues[f] = channels.getSample (globalchannel::firstFollower + (int) f, count - 1);
}

const qv::fx::Modulation* GlobalSources::getEffectModulation() const noexcept
{
    // The value is null when the last render found no route to an effect; the records would then
    // not have been written.
    return effectsRouted ? effectModulation.data() : nullptr;
}

std::array<bool, 2> GlobalSources::selectedBuses (const Block& block, int busChoice) const noexcept
{
    // busChoice 0 selects the first bus, 1 the second, 2 both; a bus that is not in use is never
    // selected. For example, choice 2 with the sidechain off gives {true, false}.
    return { busChoice != 1 && block.buses[0].used(), busChoice != 0 && block.buses[1].used() };
}

void GlobalSources::renderExternalInput (const Block& block) noexcept
{
    const int count = block.count;
    auto* ext = channels.getWritePointer (globalchannel::externalInput);
    // Cleared first so that each selected bus can be added on top.
    juce::FloatVectorOperations::clear (ext, count);
    const auto use = selectedBuses (block, choice (parameters.extBus, 2));
    const int mode = choice (parameters.extChannels, 3);
    for (size_t b = 0; b < 2; ++b)
        if (use[b])
            mixBus (ext, block.buses[b], count, mode, true);
    const float gainDb = read (parameters.extGain);
    // -100 dB or lower mutes. Otherwise -6 dB, for example, multiplies by about 0.501.
    juce::FloatVectorOperations::multiply (ext, gainDb <= -100.0f ? 0.0f : juce::Decibels::decibelsToGain (gainDb, -1000.0f), count);
    // inputPeak only ever rises here and holds the largest magnitude since someone else last
    // lowered it.
    const auto range = juce::FloatVectorOperations::findMinAndMax (ext, count);
    const float peak = std::max (std::abs (range.getStart()), std::abs (range.getEnd()));
    if (peak > bound.inputPeak->load (std::memory_order_relaxed))
        bound.inputPeak->store (peak, std::memory_order_relaxed);
}

void GlobalSources::renderJoystick (const Block& block) noexcept
{
    // The recorder writes the live stick or its replayed gesture (and records
    // the stick when armed); both axes are then smoothed.
    auto* joyX = channels.getWritePointer (globalchannel::joystickX);
    auto* joyY = channels.getWritePointer (globalchannel::joystickY);
    qv::JoystickRecorder::Block step;
    step.numSamples = block.count;
    step.sampleRate = block.sampleRate;
    step.tempo = block.tempo;
    step.x = read (parameters.joyX);
    step.y = read (parameters.joyY);
    step.beatPositions = block.beatPositions;
    step.followsHost = block.followsHost;
    step.hostSamplePosition = block.hostSamplePosition;
    // The recorder writes raw positions into both channels; smoothing then runs in place, so a
    // replayed gesture glides as the live stick does.
    bound.recorder->process (step, joyX, joyY);
    smoothSignal (joyX, block.count, joystickXState, smoothing);
    smoothSignal (joyY, block.count, joystickYState, smoothing);
}

void GlobalSources::renderModWheel (const Block& block) noexcept
{
    // The wheel moves at the exact sample of each controller 1 message,
    // although the note handler takes the message later in the sub-block.
    const int count = block.count;
    auto* wheel = channels.getWritePointer (globalchannel::modWheel);
    // Each controller 1 message first lets the samples before its position glide to the old target
    // and only then switches the target. The wheel therefore changes at the message's sample.
    float target = block.modWheel;
    int done = 0;
    for (const auto event : block.events)
    {
        const auto message = qv::midi::ChannelMessage::decode (event.data, event.numBytes);
        if (! message.isController (1))
            continue;
        // The clamp keeps positions within done..count, so a message out of order or outside the
        // sub-block never writes backwards or past the end. For example, a message at 5 after one
        // at 10 covers zero samples.
        const int at = juce::jlimit (done, count, event.samplePosition);
        smooth (wheel + done, at - done, wheelState, target, smoothing);
        done = at;
        // 127 maps to 1 and 64 to about 0.504.
        target = (float) message.data2 / 127.0f;
    }
    // The rest of the sub-block glides to the last target; wheelState carries the glide into the
    // next sub-block.
    smooth (wheel + done, count - done, wheelState, target, smoothing);
}

void GlobalSources::renderMacros (int count) noexcept
{
    // Towards the values read at the sub-block start.
    for (size_t m = 0; m < 4; ++m)
        smooth (channels.getWritePointer (globalchannel::firstMacro + (int) m), count, macroStates[m],
                read (parameters.macros[m]), smoothing);
}

void GlobalSources::gatherFollowerInputs (const Block& block) noexcept
{
    // Up to four signals per follower.
    followerInputs = {};
    // The input pointers point into this block's buffers and scratch, so they are rebuilt on every
    // call.
    followerInputCount = {};
    for (int f = 0; f < 3; ++f)
    {
        const auto& fp = (*bound.followerParameters)[(size_t) f];
        followerSettings[(size_t) f] = fp.read();
        const auto use = selectedBuses (block, choice (fp.bus, 2));
        const int mode = choice (fp.channels, 4);
        auto& inputs = followerInputs[(size_t) f];
        auto& n = followerInputCount[(size_t) f];
        for (int b = 0; b < 2; ++b)
        {
            if (! use[(size_t) b])
                continue;
            const auto& bus = block.buses[(size_t) b];
            switch (mode)
            {
                // Stereo adds two inputs per bus, so both buses in stereo reach maxInputs, which
                // is four.
                case folStereo: inputs[(size_t) n++] = bus.left; inputs[(size_t) n++] = bus.right; break;
                case folLeft:   inputs[(size_t) n++] = bus.left; break;
                case folRight:  inputs[(size_t) n++] = bus.right; break;
                default:
                {
                    // For example, follower 2 on bus 1 mixes into scratch channel 5.
                    auto* scratch = followerScratch.getWritePointer (f * 2 + b);
                    mixBus (scratch, bus, block.count, mode == folSum ? extSum : extDifference, false);
                    inputs[(size_t) n++] = scratch;
                    break;
                }
            }
        }
    }
}

void GlobalSources::runFollowers (int count) noexcept
{
    auto& followers = *bound.followers;
    for (size_t f = 0; f < 3; ++f)
        followers[f].process (followerInputs[f].data(), followerInputCount[f],
                              channels.getWritePointer (globalchannel::firstFollower + (int) f), count, followerSettings[f]);
}

void GlobalSources::runFollowersAndRouterPerSample (int count, bool followerTimesRouted, bool effectsReached) noexcept
{
    const auto& layout = *bound.layout;
    const auto& routes = *bound.routes;
    auto& followers = *bound.followers;
    const float morph = read (parameters.morph);
    const int firstFollowerTime = layout.firstFollowerTimeDestination();
    const int firstEffect = layout.firstEffectDestination();
    auto* values = sourceValues.data();
    // Each one-sample call overwrites the detector's published peak, so the largest peak over the
    // run is kept here and published after the loop.
    std::array<float, 3> runPeaks {};
    FollowerInputs oneSample {};

    for (int i = 0; i < count; ++i)
    {
        for (int c = 0; c < globalchannel::routedCount; ++c)
            values[sourceRows[(size_t) c]] = channels.getSample (c, i);
        // The follower for sample i has not run yet, so its row takes the previous sample's
        // output. That gives one sample of delay instead of reading stale channel data.
        if (followerTimesRouted)
            for (int f = 0; f < 3; ++f)
                values[sourceRows[(size_t) (globalchannel::firstFollower + f)]] = lastFollowerValues[(size_t) f];

        router.evaluate (routes, values, morph);

        if (followerTimesRouted)
        {
            for (size_t f = 0; f < 3; ++f)
            {
                auto settings = followerSettings[f];
                // A destination value v scales the time by 2^(4v): 0 keeps it, 0.5 multiplies it
                // by 4, and -1 divides it by 16.
                settings.attackSeconds *= std::exp2 (4.0f * router.value (firstFollowerTime + 2 * (int) f));
                settings.releaseSeconds *= std::exp2 (4.0f * router.value (firstFollowerTime + 2 * (int) f + 1));
                for (int n = 0; n < followerInputCount[f]; ++n)
                    oneSample[(size_t) n] = followerInputs[f][(size_t) n] + i;
                auto* out = channels.getWritePointer (globalchannel::firstFollower + (int) f) + i;
                followers[f].process (oneSample.data(), followerInputCount[f], out, 1, settings);
                // The next sample feeds this back into the follower's source row.
                lastFollowerValues[f] = *out;
                runPeaks[f] = std::max (runPeaks[f], followers[f].getPeak());
            }
        }

        if (effectsReached)
        {
            auto& record = effectModulation[(size_t) i].values;
            for (size_t e = 0; e < record.size(); ++e)
                record[e] = router.value (firstEffect + (int) e);
        }
    }

    if (followerTimesRouted)
        for (size_t f = 0; f < 3; ++f)
            followers[f].setPeak (runPeaks[f]);
}

void GlobalSources::renderHarmonicGains (int mode, const float* phase, const float* depth, int count) noexcept
{
    auto* odd = channels.getWritePointer (globalchannel::oddHarmonicGain);
    auto* even = channels.getWritePointer (globalchannel::evenHarmonicGain);
    if (mode == 0 && phase != nullptr && depth != nullptr)
    {
        for (int i = 0; i < count; ++i)
        {
            // For example, at phase 0.25 (s = 1) with depth 1, odd is 1 and even is 0; at s = -1
            // they swap. Depth 0 keeps both at 1. Each gain stays between 1 - depth and 1.
            const float s = std::sin (juce::MathConstants<float>::twoPi * phase[i]);
            odd[i] = 1.0f - 0.5f * depth[i] * (1.0f - s);
            even[i] = 1.0f - 0.5f * depth[i] * (1.0f + s);
        }
    }
    else
    {
        juce::FloatVectorOperations::fill (odd, 1.0f, count);
        juce::FloatVectorOperations::fill (even, 1.0f, count);
    }
}
