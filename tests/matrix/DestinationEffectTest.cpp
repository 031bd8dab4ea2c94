#include <gtest/gtest.h>

#include "engine/ProcessorRig.h"
#include "support/AudioMeasure.h"

#include <functional>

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
    };
    const std::vector<ProcessorRig::Event> pluck { { 0.0, ProcessorRig::on (note) } };
    const std::vector<ProcessorRig::Event> pluckAndLetGo { { 0.0, ProcessorRig::on (note) }, { 0.05, ProcessorRig::off (note) } };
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
    };
    for (const auto& c : cases)
    {
        ProcessorRig plain (fs), routed (fs);
        for (auto* rig : { &plain, &routed })
        {
            preparedRig (*rig);
            for (const auto& [id, value] : c.settings)
                ASSERT_TRUE (rig->set (id, value)) << id;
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
    // through notes that start, glide in legato, and end.
    const std::vector<ProcessorRig::Event> script { { 0.0, ProcessorRig::on (45) },
                                                    { 0.05, ProcessorRig::on (69) },
                                                    { 0.1, ProcessorRig::off (69) },
                                                    { 0.12, ProcessorRig::off (45) } };
    for (const char* column : { "decay", "release", "burstlen", "glide" })
    {
        for (const float depth : { -1.0f, 1.0f })
        {
            ProcessorRig rig (fs);
            preparedRig (rig);
            rig.set ("voiceMode", 2.0f);
            rig.set ("glide", 0.05f);
            ASSERT_TRUE (rig.pin ("macro1", column, depth)) << column;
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
