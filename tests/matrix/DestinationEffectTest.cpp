#include <gtest/gtest.h>

#include "engine/ProcessorRig.h"
#include "matrix/PitchTrack.h"
#include "support/AudioMeasure.h"

#include <algorithm>

#include <functional>

namespace destination_effect_test
{

using namespace testsupport;

namespace
{
constexpr double fs = 48000.0;
constexpr int note = 57;
const double f0 = noteHz (note);

// Macro 1, a row with one value for all notes, held at 1: a pin's depth is
// then the value its column receives.
ProcessorRig& preparedRig (ProcessorRig& rig)
{
    rig.set ("macro1", 1.0f);
    rig.set ("velocityBrightness", 0.0f);
    rig.set ("decay", 1.0f);
    rig.set ("release", 1.0f);
    return rig;
}

double partial (const std::vector<float>& x, int k, double from)
{
    const int window = (int) std::lround (16.0 * fs / f0);
    return std::abs (demodulate (x, fs, k * f0, (int) (from * fs), window));
}

/** The time (s) at which the note last stands within 40 dB of its loudest
    millisecond. */
double soundingSeconds (const std::vector<float>& x)
{
    const int frame = (int) (0.001 * fs);
    std::vector<double> levels;
    for (size_t at = 0; at + (size_t) frame <= x.size(); at += (size_t) frame)
    {
        double sum = 0.0;
        for (int i = 0; i < frame; ++i)
            sum += (double) x[at + (size_t) i] * x[at + (size_t) i];
        levels.push_back (std::sqrt (sum / frame));
    }
    const double loudest = *std::max_element (levels.begin(), levels.end());
    size_t last = 0;
    for (size_t i = 0; i < levels.size(); ++i)
        if (levels[i] >= 0.01 * loudest)
            last = i;
    return (double) (last + 1) * frame / fs;
}

/** The time (s after from) at which a glide between two notes passes their middle. */
double glideMidpointSeconds (const std::vector<float>& x, int fromNote, int toNote, double from)
{
    const double middle = noteHz (0.5 * (fromNote + toNote));
    const auto track = pitchTrack (x, fs, middle, from - 0.05, from + 0.4, 16);
    const bool rising = toNote > fromNote;
    for (size_t i = 1; i < track.size(); ++i)
    {
        const double a = track[i - 1].value - middle, b = track[i].value - middle;
        if (track[i].seconds > from && (rising ? (a < 0.0 && b >= 0.0) : (a > 0.0 && b <= 0.0)))
            return track[i - 1].seconds + (track[i].seconds - track[i - 1].seconds) * a / (a - b) - from;
    }
    return 1e9;
}

/** The level of a steady tone (Hz) from 50 to 250 ms. */
double tone (const std::vector<float>& x, double hertz)
{
    return std::abs (demodulate (x, fs, hertz, (int) (0.05 * fs), (int) (0.2 * fs)));
}

double rmsOf (const std::vector<float>& x, double from, double to)
{
    double sum = 0.0;
    for (auto i = (size_t) (from * fs); i < (size_t) (to * fs); ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / ((to - from) * fs));
}
} // namespace

TEST (DestinationEffect, EachStringAndExciterColumnMovesItsOwnMeasure)
{
    struct Case
    {
        const char* destination;
        float depth;
        std::initializer_list<std::pair<const char*, float>> settings;
        std::vector<ProcessorRig::Event> script;
        double seconds;
        // The measure of a render; the routed render's measure must fall in [low, high].
        std::function<double (const std::vector<float>& routed, const std::vector<float>& unrouted)> measure;
        double low, high;
        std::function<float (int sample)> input = {}; // into the instrument's input, when set
    };
    const std::vector<ProcessorRig::Event> pluck { { 0.0, ProcessorRig::on (note) } };
    const std::vector<ProcessorRig::Event> pluckAndLetGo { { 0.0, ProcessorRig::on (note) }, { 0.05, ProcessorRig::off (note) } };
    // In legato the second key glides the string without a new pluck.
    const std::vector<ProcessorRig::Event> legatoStep { { 0.0, ProcessorRig::on (81) }, { 0.3, ProcessorRig::on (83) } };
    const auto brightnessRatio = [] (const auto& x, const auto& u)
    { return (partial (x, 8, 0.02) / partial (x, 1, 0.02)) / (partial (u, 8, 0.02) / partial (u, 1, 0.02)); };
    const auto sine = [] (int sample) { return 0.1f * (float) std::sin (2.0 * M_PI * 1000.0 * sample / fs); };
    const Case cases[] = {
        { "pitch", 0.5f, {}, pluck, 0.6,
          [] (const auto& x, const auto&) { return cents (measureFrequency (x, fs, 2 * f0, (int) (0.05 * fs)), 2 * f0); },
          -1.0, 1.0 }, // 24 semitones at full value: half of it, an octave
        { "decay", -0.25f, {}, pluck, 0.7,
          [] (const auto& x, const auto&) { return measureDecaySeconds (x, fs, f0, (int) (0.1 * fs), (int) (0.7 * fs)); },
          0.47, 0.53 }, // two octaves at full value: one octave down, half the second
        { "release", -0.25f, { { "decay", 10.0f } }, pluckAndLetGo, 0.7,
          [] (const auto& x, const auto&) { return measureDecaySeconds (x, fs, f0, (int) (0.1 * fs), (int) (0.7 * fs)); },
          0.47, 0.53 },
        { "brightness", 1.0f, { { "brightness", 0.0f } }, pluck, 0.3,
          [] (const auto& x, const auto& u) { return (partial (x, 8, 0.2) / partial (x, 1, 0.2)) / (partial (u, 8, 0.2) / partial (u, 1, 0.2)); },
          10.0, 1e9 }, // the eighth partial outlives the dark string's by far
        { "blend", 1.0f, { { "blend", 0.0f } }, pluck, 0.15,
          [] (const auto& x, const auto& u) { return rmsOf (x, 0.01, 0.15) / rmsOf (u, 0.01, 0.15); },
          0.0, 0.01 }, // all external input, and the input is silent
        { "burstlen", 0.25f, { { "burstLength", 20.0f }, { "decay", 0.05f } }, pluck, 0.3,
          [] (const auto& x, const auto& u) { return 1000.0 * (soundingSeconds (x) - soundingSeconds (u)); },
          17.0, 23.0 }, // two octaves at full value: a 20 ms burst lasts 40 ms, and the note 20 ms longer
        { "burstcolour", 1.0f, {}, pluck, 0.2, brightnessRatio, 4.0, 1e9 }, // high-passed noise: bright
        { "burstcolour", -1.0f, {}, pluck, 0.2, brightnessRatio, 0.0, 0.25 }, // low-passed noise: dark
        { "unidetune", 0.25f, { { "unison", 1.0f }, { "unisonDetune", 0.0f }, { "unisonWidth", 1.0f } }, pluck, 0.6,
          [] (const auto& x, const auto&)
          { return cents (measureFrequency (x, fs, f0 * std::exp2 (-25.0 / 1200.0), (int) (0.05 * fs)), f0); },
          -25.5, -24.5 }, // 100 cents at full value; the left channel holds the copy spread to -1 alone
        { "glide", 0.25f, { { "voiceMode", 2.0f }, { "glide", 0.1f } }, legatoStep, 0.8,
          [] (const auto& x, const auto& u) { return glideMidpointSeconds (x, 81, 83, 0.3) / glideMidpointSeconds (u, 81, 83, 0.3); },
          1.9, 2.1 }, // twice the glide time: halfway after twice as long
        { "extfilter", 0.5f, { { "filterExtIn", 0.25f } }, pluck, 0.3,
          [] (const auto& x, const auto& u) { return tone (x, 1000.0) / tone (u, 1000.0); },
          2.95, 3.05, sine }, // 0.25 + 0.5 of the input reaches the filters: three times as much
        { "f1cutoff", -1.0f, {}, pluck, 0.2, brightnessRatio, 0.0, 0.1 }, // the open low-pass down five octaves
    };
    for (const auto& c : cases)
    {
        ProcessorRig plain (fs), routed (fs);
        for (auto* rig : { &plain, &routed })
        {
            preparedRig (*rig);
            for (const auto& [id, value] : c.settings)
                ASSERT_TRUE (rig->set (id, value)) << id;
            if (c.input)
                rig->input = [&c] (juce::AudioBuffer<float>& buffer, int start)
                {
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        buffer.setSample (0, i, c.input (start + i));
                };
        }
        ASSERT_TRUE (routed.pin ("macro1", c.destination, c.depth)) << c.destination;
        for (auto* rig : { &plain, &routed })
            rig->render (0.1, {}); // the macro's smoothing settles before the note
        const auto unroutedAudio = plain.render (c.seconds, c.script);
        const auto routedAudio = routed.render (c.seconds, c.script);
        ASSERT_GT (peakOf (unroutedAudio, 0, (int) unroutedAudio.size()), 1e-3f) << c.destination;
        const double value = c.measure (routedAudio, unroutedAudio);
        EXPECT_GE (value, c.low) << c.destination;
        EXPECT_LE (value, c.high) << c.destination;
    }
}

TEST (DestinationEffect, ExtremeModulationOfEveryTimeColumnStaysFiniteAndBounded)
{
    // Every column that stretches a time by octaves, pushed to both ends,
    // through notes that start, glide in legato, and end. The envelopes (in
    // modes that use every stage) and the followers (on a noisy input) reach
    // the pitch, so a time that breaks them is heard.
    const std::vector<ProcessorRig::Event> script { { 0.0, ProcessorRig::on (45) },
                                                    { 0.05, ProcessorRig::on (69) },
                                                    { 0.1, ProcessorRig::off (69) },
                                                    { 0.12, ProcessorRig::off (45) } };
    std::vector<juce::String> columns;
    {
        ProcessorRig probe (fs);
        for (const auto& d : probe.processor.pins.getLayout().destinations)
            if (d.apply == qv::matrix::Apply::time)
                columns.push_back (d.id);
    }
    for (const char* column : { "decay", "release", "burstlen", "glide", "env1delay", "env3off", "fol3release" })
        ASSERT_TRUE (std::find (columns.begin(), columns.end(), juce::String (column)) != columns.end()) << column;

    const auto noise = noiseBurst ((int) (0.5 * fs));
    for (const auto& column : columns)
    {
        for (const float depth : { -1.0f, 1.0f })
        {
            ProcessorRig rig (fs);
            preparedRig (rig);
            rig.set ("voiceMode", 2.0f);
            rig.set ("glide", 0.05f);
            const float modes[] = { 4.0f, 3.0f, 5.0f, 2.0f }; // DADSR, AHDSR, Trapezoid, ADSR
            for (int n = 1; n <= 4; ++n)
            {
                const auto row = "env" + juce::String (n);
                rig.set ((row + "mode").toRawUTF8(), modes[n - 1]);
                rig.set ((row + "delay").toRawUTF8(), 0.01f);
                rig.set ((row + "hold").toRawUTF8(), 0.01f);
                rig.set ((row + "off").toRawUTF8(), 0.01f);
                ASSERT_TRUE (rig.pin (row.toRawUTF8(), "pitch", 0.02f));
            }
            for (const char* row : { "fol1", "fol2", "fol3" })
                ASSERT_TRUE (rig.pin (row, "pitch", 0.02f));
            rig.input = [&noise] (juce::AudioBuffer<float>& buffer, int start)
            {
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                        buffer.setSample (ch, i, 0.5f * noise[(size_t) (start + i) % noise.size()]);
            };
            ASSERT_TRUE (rig.pin ("macro1", column.toRawUTF8(), depth)) << column;
            rig.render (0.1, {});
            const auto out = rig.render (0.3, script);
            bool finite = true;
            for (const float s : out)
                finite = finite && std::isfinite (s);
            EXPECT_TRUE (finite) << column << " " << depth;
            EXPECT_LE (peakOf (out, 0, (int) out.size()), 1.0f) << column << " " << depth;
        }
    }
}

TEST (DestinationEffect, MorphBlendsTheDepthsOfPinSetsAAndB)
{
    // Macro 1 into Pitch at 300 cents in set A and 600 in set B; Macro 2,
    // routed into the Morph column itself, adds its own blend of A and B to
    // the morph knob.
    struct Case
    {
        float morph;
        float morphRouteA, morphRouteB;
        double cents;
    };
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f, 300.0 }, { 0.5f, 0.0f, 0.0f, 450.0 }, { 1.0f, 0.0f, 0.0f, 600.0 },
        { 0.0f, 0.5f, 0.0f, 450.0 },   // the route adds 0.5 at morph 0
        { 0.5f, 0.5f, 0.0f, 525.0 },   // and 0.25 halfway: morph 0.75
        { 1.0f, 0.5f, 0.0f, 600.0 },   // and nothing at morph 1
        { 0.75f, 0.0f, 1.0f, 600.0 },  // 0.75 + 0.75 stops at 1
    };
    const std::vector<ProcessorRig::Event> pluck { { 0.0, ProcessorRig::on (note) } };
    for (const auto& c : cases)
    {
        ProcessorRig rig (fs);
        preparedRig (rig);
        rig.set ("macro2", 1.0f);
        rig.set ("morph", c.morph);
        ASSERT_TRUE (rig.pin ("macro1", "pitch", 0.125f, 0.25f));
        ASSERT_TRUE (rig.pin ("macro2", "morph", c.morphRouteA, c.morphRouteB));
        rig.render (0.1, {});
        const auto out = rig.render (0.6, pluck);
        const double nominal = f0 * std::exp2 (c.cents / 1200.0);
        EXPECT_NEAR (cents (measureFrequency (out, fs, nominal, (int) (0.05 * fs)), f0), c.cents, 1.0)
            << "morph " << c.morph << ", route " << c.morphRouteA << " / " << c.morphRouteB;
    }
}

} // namespace destination_effect_test
