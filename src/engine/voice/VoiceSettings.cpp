/*
 * Turns the parameter tree into the plain VoiceSettings a sub-block plays with.
 * VoiceParameters::attach binds each voice parameter's raw atomic by id once.
 * VoiceSettingsSource::read then loads every bound value and converts level, bend ranges and
 * switches into gains, semitones and flags. It also snapshots the four envelopes at the tempo,
 * asks the route list which sources and filter destinations are in use, and copies the filter
 * controls. attach must have run, and the source's three pointers must be set, before read is
 * called.
 */
#include "engine/voice/VoiceSettings.h"

#include "engine/voice/StringVoice.h"
#include "matrix/EnvelopeColumns.h"
#include "params/BendRanges.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>

namespace
{
float valueOf (const std::atomic<float>* p) noexcept
{
    // Relaxed loads: each value is read on its own, with no ordering against the others.
    return p->load (std::memory_order_relaxed);
}
} // namespace

void VoiceParameters::attach (juce::AudioProcessorValueTreeState& tree)
{
    const auto bind = [&] (const char* id) -> const std::atomic<float>*
    {
        auto* value = tree.getRawParameterValue (id);
        jassert (value != nullptr); // a tree without the voice's parameters
        return value;
    };
    decay = bind ("decay");
    brightness = bind ("brightness");
    release = bind ("release");
    burstLength = bind ("burstLength");
    burstColour = bind ("burstColour");
    exciterLevel = bind ("exciterLevel");
    velocityBrightness = bind ("velocityBrightness");
    pickPosition = bind ("pickPosition");
    blend = bind ("blend");
    extMode = bind ("extMode");
    level = bind ("level");
    pan = bind ("pan");
    morph = bind ("morph");
    unisonDetune = bind ("unisonDetune");
    unisonWidth = bind ("unisonWidth");
    bendRange = bind ("bendRange");
    mpeBendRange = bind ("mpeBendRange");
    vibOn = bind ("vibOn");
    vibWheel = bind ("vibWheel");
    vibRate = bind ("vibRate");
    vibDepth = bind ("vibDepth");
    vibFade = bind ("vibFade");
}

void VoiceSettingsSource::read (VoiceSettings& s, double tempo, const qv::matrix::RouteList* routes) const noexcept
{
    const auto& p = *voice;
    s.decay = valueOf (p.decay);
    s.release = valueOf (p.release);
    s.brightness = valueOf (p.brightness);
    s.burstLength = valueOf (p.burstLength);
    s.burstColour = valueOf (p.burstColour);
    s.velocityBrightness = valueOf (p.velocityBrightness);
    s.exciterLevel = valueOf (p.exciterLevel);
    s.blend = valueOf (p.blend);
    s.pickPosition = valueOf (p.pickPosition);
    // Switch parameters are floats; only a value above 0.5 turns continuous input on.
    s.continuousInput = valueOf (p.extMode) > 0.5f;

    const float levelDb = valueOf (p.level);
    // Decibels to gain, with -100 dB and below taken as silence: 0 dB gives 1, -6 dB about 0.501,
    // -120 dB gives 0.
    s.levelGain = levelDb <= -100.0f ? 0.0f : std::pow (10.0f, levelDb / 20.0f);
    s.pan = valueOf (p.pan);
    s.unisonWidth = valueOf (p.unisonWidth);
    s.unisonDetune = valueOf (p.unisonDetune);
    s.morph = valueOf (p.morph);
    const auto& bends = qv::bendranges::pitchBend;
    const auto& mpeBends = qv::bendranges::mpeNoteBend;
    // The bend range parameter is an index into the table, truncated and clamped so an
    // out-of-range value picks the first or last entry: 2.7 reads entry 2, -1 reads entry 0.
    s.bendSemitones = (float) bends[(size_t) std::clamp ((int) valueOf (p.bendRange), 0, (int) bends.size() - 1)];
    s.mpeBendSemitones = (float) mpeBends[(size_t) std::clamp ((int) valueOf (p.mpeBendRange), 0, (int) mpeBends.size() - 1)];
    s.vibratoOn = valueOf (p.vibOn) >= 0.5f;
    s.vibratoWheel = valueOf (p.vibWheel) > 0.5f;
    s.vibratoRate = valueOf (p.vibRate);
    s.vibratoDepth = valueOf (p.vibDepth);
    s.vibratoFade = valueOf (p.vibFade);

    // A control tick uses the settings with no stage modulated unless the
    // voice's stage values moved.
    static constexpr float unmodulatedStages[qv::matrix::familycolumns::modulatedStages] {};
    // Each envelope is read twice at the same tempo: once with no stage values, for a note start,
    // and once with the zero-filled stage values a control tick uses.
    for (size_t i = 0; i < 4; ++i)
    {
        const auto& e = envelopes[i];
        s.envelopeLevel[i] = e.read (qv::envelope::Parameters::level);
        s.envelopeStart[i] = e.settings (tempo, nullptr);
        s.envelopeSettings[i] = e.settings (tempo, unmodulatedStages);
        s.envelopeFollowsFreeRunner[i] = e.isFreeTrapezoid();
    }

    // With no route list nothing is read or reached, so every routing flag below stays false.
    const auto reads = [routes] (int source) { return routes != nullptr && routes->readsSource (source); };
    const auto reaches = [routes] (int destination) { return routes != nullptr && routes->reachesDestination (destination); };
    s.stringSourceRead = reads (StringVoice::stringSource);
    s.globalSourcesRead = false;
    // Any route reading one of these eleven source rows sets globalSourcesRead; one is enough.
    static constexpr int globalRows[] = { StringVoice::extSource, StringVoice::follower1Source, StringVoice::follower1Source + 1,
                                          StringVoice::follower1Source + 2, StringVoice::joystickXSource, StringVoice::joystickYSource,
                                          StringVoice::wheelSource, StringVoice::macro1Source, StringVoice::macro1Source + 1,
                                          StringVoice::macro1Source + 2, StringVoice::macro1Source + 3 };
    for (const int source : globalRows)
        s.globalSourcesRead = s.globalSourcesRead || reads (source);
    s.filterControlsRouted = false;
    // The filter destinations are taken as one contiguous range, from filter1CutoffDest through
    // filterEraDest inclusive.
    for (int d = StringVoice::filter1CutoffDest; d <= StringVoice::filterEraDest; ++d)
        s.filterControlsRouted = s.filterControlsRouted || reaches (d);

    using F = qv::filters::Parameters;
    const auto& f = *filters;
    s.filterExtIn = f.read (F::filterExtIn);
    // Filter types truncate and clamp to 0..4, so an out-of-range value becomes the nearest valid
    // type.
    s.filterType1 = std::clamp ((int) f.read (F::f1type), 0, 4);
    s.filterType2 = std::clamp ((int) f.read (F::f2type), 0, 4);
    s.filtersParallel = f.read (F::filterRouting) > 0.5f;
    s.filterAge = f.read (F::charAge);
    s.filterDrift = f.read (F::charDrift);
    auto& k = s.filter;
    k.cutoff1 = f.read (F::f1cutoff);
    k.cutoff2 = f.read (F::f2cutoff);
    k.resonance1 = f.read (F::f1res);
    k.resonance2 = f.read (F::f2res);
    k.drive1 = f.read (F::f1drive);
    k.drive2 = f.read (F::f2drive);
    k.characterDrive = f.read (F::charDrive);
    k.morph1 = f.read (F::f1morph);
    k.morph2 = f.read (F::f2morph);
    k.balance = f.read (F::filterBalance);
    k.era = f.read (F::filterEra);
    // Filters count as on if either type is non-zero; both at 0 turns them off.
    s.filtersOn = s.filterType1 != 0 || s.filterType2 != 0;
}
