/*
 * Checks that pinning Macro 1 to a column that shows its modulation on a knob sounds the same as
 * turning that knob by hand. For each Case, expectColumnActsAsKnob gives three ProcessorRigs the
 * same base settings, pitch pins and input. It turns the knob on one rig and pins the macro to the
 * column on another, then prepares all three again and renders the same note script on each. The
 * routed render must match the turned one within the case's relative tolerance, and the turned one
 * must differ from the plain one. The three tests feed it filter, envelope and follower, and
 * effect columns.
 */
#include <gtest/gtest.h>

#include "engine/ProcessorRig.h"
#include "support/AudioMeasure.h"

namespace column_as_knob_test
{

using namespace testsupport;

/* A route into a column that shows its modulation on a knob sounds as that
   knob turned by the depth times the column's scale (add: by the depth;
   octaves: by 2^(scale x depth); proportional: by 1 + depth; level: times
   1 + depth for a negative depth). Each case renders three instruments: the
   routed one, one with the knob turned instead, and one with neither; the
   routed one must match the turned knob and the turn must be heard. */

namespace
{
constexpr double fs = 48000.0;
constexpr int note = 57;
using Settings = std::initializer_list<std::pair<const char*, float>>;
using Event = ProcessorRig::Event;

// column is the destination id the macro is pinned to; settings go into all three rigs and
// knobsTurned only into the turned one.
struct Case
{
    const char* column;
    float depth;
    Settings settings;
    Settings knobsTurned;
    double tolerance = 1e-3; // of the routed render's difference from the turned knob's, relative
    double seconds = 0.12;
};

struct Play
{
    std::vector<std::pair<const char*, float>> pins; // more routes from a row to Pitch, in every render
    // One note-on at time 0; envelope cases replace it with a script that also lets the note go.
    std::vector<Event> script { { 0.0, ProcessorRig::on (note) } };
    bool noisyInput = false;
};

// RMS of a − b over the RMS of b, indexed by a's length, so b must be at least as long. If a is b
// times 1.001 everywhere, the result is 0.001, which fails the default tolerance because the check
// is strict.
double difference (const std::vector<float>& a, const std::vector<float>& b)
{
    double d = 0.0, r = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        d += ((double) a[i] - b[i]) * ((double) a[i] - b[i]);
        r += (double) b[i] * b[i];
    }
    // A silent b makes r zero; the peak check before the comparison rules that out for the turned
    // render.
    return std::sqrt (d / r);
}

void expectColumnActsAsKnob (const Case& c, const Play& play = {})
{
    // One second of noise with a fixed seed, so all three rigs hear identical input; sample
    // indices wrap modulo its length.
    const auto noise = noiseBurst ((int) fs, 0xC0FFEEu);
    ProcessorRig plain (fs), routed (fs), turned (fs);
    for (auto* rig : { &plain, &routed, &turned })
    {
        // Shared baseline in every rig, so the only difference between renders is the route or the
        // turned knob.
        rig->set ("macro1", 1.0f);
        rig->set ("velocityBrightness", 0.0f);
        rig->set ("decay", 1.0f);
        for (const auto& [id, value] : c.settings)
            ASSERT_TRUE (rig->set (id, value)) << c.column << ": " << id;
        for (const auto& [row, depth] : play.pins)
            ASSERT_TRUE (rig->pin (row, "pitch", depth)) << row;
        if (play.noisyInput)
            rig->input = [&noise] (juce::AudioBuffer<float>& buffer, int start)
            {
                // Bursts of noise, 50 ms on and 50 ms off, for the followers to follow.
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    const int t = start + i;
                    // For example, t = 2399 gives 0 (noise), t = 2400 gives 1 (silence) and t =
                    // 4800 gives 2 (noise again): 2400 samples is 50 ms at 48 kHz.
                    const float s = (t / 2400) % 2 == 0 ? 0.5f * noise[(size_t) t % noise.size()] : 0.0f;
                    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                        buffer.setSample (ch, i, s);
                }
            };
    }
    // Applied after the shared settings, so these values override them in the turned rig alone.
    for (const auto& [id, value] : c.knobsTurned)
        ASSERT_TRUE (turned.set (id, value)) << c.column << ": " << id;
    // Only the routed rig gets the pin; plain and turned never do.
    ASSERT_TRUE (routed.pin ("macro1", c.column, c.depth)) << c.column;
    for (auto* rig : { &plain, &routed, &turned })
    {
        // Prepared again, the macro's smoothing starts at 1 and every effect
        // and its LFO from the same state: a rate never ramps on the way.
        rig->processor.prepareToPlay (fs, rig->blockSize);
    }
    const auto withKnob = turned.render (c.seconds, play.script);
    const auto routedAudio = routed.render (c.seconds, play.script);
    // A silent reference would make every difference meaningless, so the case stops here.
    ASSERT_GT (peakOf (withKnob, 0, (int) withKnob.size()), 1e-3f) << c.column;
    EXPECT_LT (difference (routedAudio, withKnob), c.tolerance) << c.column;
    // Without this check, a case whose knob turn changed nothing could pass even if the route did
    // nothing.
    EXPECT_GT (difference (plain.render (c.seconds, play.script), withKnob), 0.05) << c.column << ": the knob's turn is heard";
}
} // namespace

TEST (ColumnAsKnob, EachFilterColumn)
{
    // Filter 2 cases switch filter 1 off so only the filter under test shapes the sound.
    constexpr float ladder = 1.0f, stateVariable = 2.0f, off = 0.0f;
    // The add columns turn by the depth (f1res 0.2 + 0.5 = 0.7). For the cutoff, depth -0.2
    // matches the knob one octave down, from 1000 Hz to 500 Hz.
    const Case cases[] = {
        { "f1cutoff", -0.2f, { { "f1type", ladder }, { "f1cutoff", 1000.0f }, { "f1res", 0.3f } }, { { "f1cutoff", 500.0f } } },
        { "f1res", 0.5f, { { "f1type", stateVariable }, { "f1cutoff", 1000.0f }, { "f1res", 0.2f } }, { { "f1res", 0.7f } } },
        { "f1drive", 0.5f, { { "f1type", ladder }, { "f1cutoff", 2000.0f }, { "f1drive", 0.2f } }, { { "f1drive", 0.7f } } },
        { "f1morph", 0.5f, { { "f1type", ladder }, { "f1cutoff", 1000.0f }, { "f1morph", 0.2f } }, { { "f1morph", 0.7f } } },
        { "f2cutoff", -0.2f, { { "f1type", off }, { "f2type", ladder }, { "f2cutoff", 1000.0f }, { "f2res", 0.3f } }, { { "f2cutoff", 500.0f } } },
        { "f2res", 0.5f, { { "f1type", off }, { "f2type", stateVariable }, { "f2cutoff", 1000.0f }, { "f2res", 0.2f } }, { { "f2res", 0.7f } } },
        { "f2drive", 0.5f, { { "f1type", off }, { "f2type", ladder }, { "f2cutoff", 2000.0f }, { "f2drive", 0.2f } }, { { "f2drive", 0.7f } } },
        { "f2morph", 0.5f, { { "f1type", off }, { "f2type", ladder }, { "f2cutoff", 1000.0f }, { "f2morph", 0.2f } }, { { "f2morph", 0.7f } } },
        { "fbalance", 0.5f, { { "f1type", ladder }, { "f1cutoff", 500.0f }, { "f2type", stateVariable }, { "f2cutoff", 3000.0f },
                              { "filterRouting", 1.0f }, { "filterBalance", 0.2f } }, { { "filterBalance", 0.7f } } },
        { "fera", 0.4f, { { "f1type", ladder }, { "f1cutoff", 2000.0f }, { "filterEra", 0.3f } }, { { "filterEra", 0.7f } } },
    };
    for (const auto& c : cases)
        expectColumnActsAsKnob (c);
}

TEST (ColumnAsKnob, EachEnvelopeAndFollowerColumnKind)
{
    // The envelopes and followers reach the pitch, so their shapes are heard.
    Play envelopes;
    envelopes.pins = { { "env1", 0.05f }, { "env2", 0.05f }, { "env3", 0.05f }, { "env4", 0.05f } };
    // The note-off at 0.15 s falls inside the 0.25 s renders, so release stages are heard too.
    envelopes.script = { { 0.0, ProcessorRig::on (note) }, { 0.15, ProcessorRig::off (note) } };
    // Times stretch by octaves: depth 0.25 doubles env1decay from 0.05 to 0.1 s, and depth -0.25
    // halves env2attack from 0.04 to 0.02 s. env2sustain adds: 0.3 + 0.4 = 0.7.
    const Settings shapes { { "env1mode", 2.0f }, { "env2mode", 3.0f }, { "env3mode", 4.0f }, { "env4mode", 5.0f },
                            { "env1attack", 0.01f }, { "env1decay", 0.05f }, { "env2attack", 0.04f }, { "env2hold", 0.02f },
                            { "env2decay", 0.02f }, { "env2sustain", 0.3f }, { "env3delay", 0.02f }, { "env3attack", 0.01f },
                            { "env3release", 0.05f }, { "env4attack", 0.01f }, { "env4hold", 0.03f }, { "env4decay", 0.02f },
                            { "env4off", 0.03f }, { "env4loop", 1.0f } };
    const Case envelopeCases[] = {
        { "env1decay", 0.25f, shapes, { { "env1decay", 0.1f } }, 1e-3, 0.25 },
        { "env2attack", -0.25f, shapes, { { "env2attack", 0.02f } }, 1e-3, 0.25 },
        { "env2sustain", 0.4f, shapes, { { "env2sustain", 0.7f } }, 1e-3, 0.25 },
        { "env3delay", 0.25f, shapes, { { "env3delay", 0.04f } }, 1e-3, 0.25 },
        { "env3release", 0.25f, shapes, { { "env3release", 0.1f } }, 1e-3, 0.25 },
        { "env4hold", 0.25f, shapes, { { "env4hold", 0.06f } }, 1e-3, 0.25 },
        { "env4off", 0.25f, shapes, { { "env4off", 0.06f } }, 1e-3, 0.25 },
        { "env1level", -0.5f, shapes, { { "env1level", 0.5f } }, 1e-3, 0.25 },
    };
    for (const auto& c : envelopeCases)
        expectColumnActsAsKnob (c, envelopes);

    Play followers;
    followers.pins = { { "fol1", 0.05f }, { "fol2", 0.05f } };
    // Followers need input to follow; the bursting noise gives them attacks and releases to shape.
    followers.noisyInput = true;
    // fol1attack doubles from 0.02 to 0.04 s at depth 0.25; fol2release halves from 0.05 to 0.025
    // s at depth -0.25.
    const Settings slow { { "fol1attack", 0.02f }, { "fol2release", 0.05f } };
    const Case followerCases[] = {
        { "fol1attack", 0.25f, slow, { { "fol1attack", 0.04f } }, 1e-3, 0.25 },
        { "fol2release", -0.25f, slow, { { "fol2release", 0.025f } }, 1e-3, 0.25 },
    };
    for (const auto& c : followerCases)
        expectColumnActsAsKnob (c, followers);
}

TEST (ColumnAsKnob, EachEffectColumn)
{
    const Settings harmonicTremolo { { "htOn", 1.0f }, { "htRate", 2.0f }, { "htDepth", 0.3f } };
    const Settings tremolo { { "trOn", 1.0f }, { "trSync", 0.0f }, { "trRate", 3.0f }, { "trDepth", 0.3f } };
    // Chorus amount is proportional: depth 0.5 turns 8 cents into 8 × 1.5 = 12. Chorus mix adds:
    // 0.2 + 0.5 = 0.7.
    const Settings chorus { { "chOn", 1.0f }, { "chCents", 8.0f }, { "chMix", 0.2f } };
    const Settings flanger { { "flOn", 1.0f }, { "flRate", 1.0f }, { "flDepth", 0.3f }, { "flFeedback", 0.2f }, { "flMix", 0.3f } };
    // dltransform at depth 0.5 matches dlPitch 7 × 1.5 = 10.5.
    const Settings delay { { "dlOn", 1.0f }, { "dlSync", 0.0f }, { "dlTimeL", 60.0f }, { "dlTimeR", 90.0f }, { "dlFeedback", 0.2f },
                           { "dlMix", 0.3f }, { "dlTransform", 1.0f }, { "dlPitch", 7.0f } };
    const Settings reverb { { "rvOn", 1.0f }, { "rvSize", 0.2f }, { "rvDecayLow", 1.0f }, { "rvDecayMid", 0.8f },
                            { "rvDecayHigh", 0.4f }, { "rvMix", 0.6f }, { "rvPredelay", 5.0f } };
    const Settings shimmerFifth { { "rvOn", 1.0f }, { "rvSize", 0.2f }, { "rvDecayLow", 1.0f }, { "rvDecayMid", 0.8f },
                                  { "rvDecayHigh", 0.4f }, { "rvMix", 0.6f }, { "rvPredelay", 5.0f }, { "rvShimmerPitch", 7.0f } };
    // Rates double at depth 0.25 (trRate 3 to 6 Hz, htRate 2 to 4 Hz). rvmix adds: 0.6 − 0.4 =
    // 0.2. Delay and reverb cases render 0.25 s and 0.45 s, so more delayed and reverberant sound
    // enters the comparison.
    const Case cases[] = {
        { "htdepth", 0.4f, harmonicTremolo, { { "htDepth", 0.7f } } },
        { "htrate", 0.25f, harmonicTremolo, { { "htRate", 4.0f } }, 1e-3, 0.3 },
        { "trdepth", 0.4f, tremolo, { { "trDepth", 0.7f } } },
        { "trrate", 0.25f, tremolo, { { "trRate", 6.0f } } },
        { "chamount", 0.5f, chorus, { { "chCents", 12.0f } } },
        { "chmix", 0.5f, chorus, { { "chMix", 0.7f } } },
        { "fldepth", 0.4f, flanger, { { "flDepth", 0.7f } } },
        { "flrate", 0.25f, flanger, { { "flRate", 2.0f } } },
        { "flfeedback", 0.5f, flanger, { { "flFeedback", 0.7f } } },
        { "flmix", 0.4f, flanger, { { "flMix", 0.7f } } },
        { "dlfeedback", 0.5f, delay, { { "dlFeedback", 0.7f } }, 1e-3, 0.25 },
        { "dlmix", 0.4f, delay, { { "dlMix", 0.7f } }, 1e-3, 0.25 },
        { "dltransform", 0.5f, delay, { { "dlPitch", 10.5f } }, 1e-3, 0.25 },
        { "dlprism", 0.5f, delay, { { "dlPrism", 0.5f } }, 1e-3, 0.25 },
        { "rvsize", 0.25f, reverb, { { "rvSize", 0.4f } }, 1e-3, 0.45 },
        { "rvdecay", 0.25f, reverb, { { "rvDecayLow", 2.0f }, { "rvDecayMid", 1.6f }, { "rvDecayHigh", 0.8f } }, 1e-3, 0.45 },
        { "rvmix", -0.4f, reverb, { { "rvMix", 0.2f } }, 1e-3, 0.45 },
        { "rvshimmer", 0.9f, shimmerFifth, { { "rvShimmer", 0.9f } }, 1e-3, 0.45 },
    };
    for (const auto& c : cases)
        expectColumnActsAsKnob (c);
}

} // namespace column_as_knob_test
