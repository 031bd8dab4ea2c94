/*
 * Builds EnvelopeShape values from the tree's raw parameter values for the display to draw.
 * modulationEnvelope picks the stage list by the envelope's mode, and each timed stage gets its
 * length and label from timing, either free seconds via secondsLabel or a synced note length via
 * the static division tables. The equality operators compare every field, including the parameter
 * pointers, so any change to a value, a label or a binding counts as a different shape.
 */
#include "ui/pages/envelope/EnvelopeShapes.h"

#include "params/EnvelopeDivisions.h"

#include <cmath>
#include <cstdio>

namespace ui
{
bool EnvelopeShape::Stage::operator== (const Stage& other) const
{
    // Floats are compared exactly: any change in a raw value makes the stages differ, even one the
    // display could not show.
    return kind == other.kind && name == other.name && timeLabel == other.timeLabel && seconds == other.seconds
           && level == other.level && timeParameter == other.timeParameter && levelParameter == other.levelParameter
           && curve == other.curve && curveParameter == other.curveParameter;
}

bool EnvelopeShape::operator== (const EnvelopeShape& other) const
{
    return stages == other.stages && releaseIndex == other.releaseIndex && loopStart == other.loopStart
           && startLevel == other.startLevel && curveAmount == other.curveAmount
           && indicativeRelease == other.indicativeRelease;
}

namespace envelopeShapes
{
namespace
{
float realValue (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    // An id the tree does not know reads as 0, so every stage built from it has zero time or
    // level.
    const auto* value = tree.getRawParameterValue (id);
    return value != nullptr ? value->load() : 0.0f;
}
} // namespace

const std::array<double, 20>& divisionBeats()
{
    // The static_assert stops the build if the divisions table ever stops having 20 entries.
    static_assert (qv::envelope::numDivisions == 20);
    // The table is built once, on first use, and shared by every later call.
    static const std::array<double, 20> beats = [] {
        std::array<double, 20> b {};
        for (size_t i = 0; i < b.size(); ++i)
            b[i] = qv::envelope::divisions[i].quarterNotes;
        return b;
    }();
    return beats;
}

const juce::StringArray& divisionNames()
{
    static const juce::StringArray names = qv::envelope::divisionNames();
    return names;
}

juce::String secondsLabel (float s)
{
    // For example, 0.5 s prints as "500 ms" and 1.0 s as "1.00 s".
    if (s < 1.0f)
    {
        // In single precision, as the readout computes it: 0.0025 s is exactly
        // 2.5 thousandths there, and the half goes to the even 2.
        const float ms = std::nearbyint (s * 1000.0f);
        return juce::String ((int) ms) + " ms";
    }
    char text[48];
    std::snprintf (text, sizeof (text), "%.2f s", (double) s);
    return text;
}

Timing timing (juce::AudioProcessorValueTreeState& tree, const juce::String& timeId, const juce::String& divisionId,
               bool synced, double bpm)
{
    Timing t;
    if (synced)
    {
        // The raw choice value is cast to int, which drops any fraction. The lookup clamps the
        // index to 0..19, but the label is set only for an index in range, so an index outside it
        // gets the clamped length and an empty label.
        const auto index = (int) realValue (tree, divisionId);
        const auto& beats = divisionBeats();
        // For example, a one-beat division at 120 BPM takes 0.5 s. A tempo below 1 BPM is treated
        // as 1 BPM, so the length stays finite.
        const double perBeat = 60.0 / std::max (bpm, 1.0);
        t.seconds = (float) (beats[(size_t) juce::jlimit (0, 19, index)] * perBeat);
        if (index >= 0 && index < 20)
            t.label = divisionNames()[index];
        // When synced, the division parameter is bound rather than the time, so the stage's time
        // handle steps through the note lengths.
        t.parameter = tree.getParameter (divisionId);
        return t;
    }

    t.seconds = realValue (tree, timeId);
    t.label = secondsLabel (t.seconds);
    t.parameter = tree.getParameter (timeId);
    return t;
}

EnvelopeShape modulationEnvelope (juce::AudioProcessorValueTreeState& tree, int n, double bpm)
{
    using Stage = EnvelopeShape::Stage;
    // Envelope n is stored under the one-based prefix, so n = 0 reads the env1 parameters.
    const auto prefix = "env" + juce::String (n + 1);
    const auto value = [&] (const char* suffix) { return realValue (tree, prefix + suffix); };
    const auto parameter = [&] (const char* suffix) { return tree.getParameter (prefix + suffix); };

    // Switch parameters are read as raw floats, and anything above 0.5 counts as on.
    const bool synced = value ("sync") > 0.5f;
    const float sustain = value ("sustain");

    EnvelopeShape shape;
    shape.curveAmount = value ("curve");

    const auto timed = [&] (const char* name, Stage::Kind kind, const char* timeSuffix, float level) {
        Stage stage;
        stage.kind = kind;
        stage.name = name;
        stage.level = level;
        const auto t = timing (tree, prefix + timeSuffix, prefix + timeSuffix + "Div", synced, bpm);
        stage.seconds = t.seconds;
        stage.timeLabel = t.label;
        stage.timeParameter = t.parameter;
        return stage;
    };
    const auto held = [&] (float level, juce::RangedAudioParameter* levelParameter) {
        Stage stage;
        stage.kind = Stage::sustain;
        stage.name = "S";
        stage.level = level;
        stage.levelParameter = levelParameter;
        return stage;
    };

    auto attack = timed ("A", Stage::ramp, "attack", 1.0f);
    attack.curve = value ("attackCurve");
    attack.curveParameter = parameter ("attackCurve");

    const auto decayTo = [&] (float level) { return timed ("D", Stage::ramp, "decay", level); };
    const auto release = [&] { return timed ("R", Stage::ramp, "release", 0.0f); };
    auto& stages = shape.stages;

    // The mode is clamped to 0..5, so a value of 5 or more builds the trapezoid.
    switch (juce::jlimit (0, 5, (int) value ("mode")))
    {
        case 0: // AD
            stages = { attack, decayTo (0.0f) };
            break;
        case 1: // ASR
            // ASR holds at full level with no level parameter bound, so its sustain gets no level
            // handle.
            stages = { attack, held (1.0f, nullptr), release() };
            // releaseIndex is the position of the stage that starts when the key is let go.
            shape.releaseIndex = 2;
            break;
        case 2: // ADSR
            stages = { attack, decayTo (sustain), held (sustain, parameter ("sustain")), release() };
            shape.releaseIndex = 3;
            break;
        case 3: // AHDSR
            stages = { attack, timed ("H", Stage::flat, "hold", 1.0f), decayTo (sustain),
                       held (sustain, parameter ("sustain")), release() };
            shape.releaseIndex = 4;
            break;
        case 4: // DADSR
            stages = { timed ("DL", Stage::flat, "delay", 0.0f), attack, decayTo (sustain),
                       held (sustain, parameter ("sustain")), release() };
            shape.releaseIndex = 4;
            break;
        default: // Trapezoid
        {
            stages = { attack, timed ("ON", Stage::flat, "hold", 1.0f), decayTo (0.0f) };
            const float trigger = value ("trigger");
            // With neither loop nor trigger on, the trapezoid is a plain one-shot of attack, on
            // and decay.
            if (std::max (value ("loop"), trigger) <= 0.5f)
                break;

            stages.push_back (timed ("OFF", Stage::flat, "off", 0.0f));
            // With loop or trigger on, an off stage is added and the whole shape loops from its
            // first stage. With trigger on, the shape ends there with no release.
            shape.loopStart = 0;
            if (trigger > 0.5f)
                break;

            // Letting go of the key may happen anywhere in the loop: the
            // release stands for the fall to zero from the top, over the
            // decay's time, and has no handle of its own.
            auto fall = decayTo (0.0f);
            fall.name = "R";
            fall.timeParameter = nullptr;
            stages.push_back (fall);
            shape.releaseIndex = 4;
            shape.indicativeRelease = true;
            break;
        }
    }
    return shape;
}
} // namespace envelopeShapes
} // namespace ui
