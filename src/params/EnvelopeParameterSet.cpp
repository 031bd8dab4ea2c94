/*
 * Declares the envelopes' parameters: `count` identical blocks of 20, with ids prefixed env1, env2
 * and so on. Each block's defaults come from the callback for that envelope's index. The second
 * overload gives every envelope the same defaults.
 */
#include "params/EnvelopeParameterSet.h"

#include "params/EnvelopeDivisions.h"
#include "params/Readouts.h"

namespace qv::envelope
{
juce::StringArray modeNames()
{
    return { "AD", "ASR", "ADSR", "AHDSR", "DADSR", "Trapezoid" };
}

void addParameters (qv::params::Builder& builder, int count,
                    const std::function<Defaults (int envelopeIndex)>& defaultsFor)
{
    using Range = juce::NormalisableRange<float>;
    // fromZero lets delay, hold and off reach 0 seconds, while fromOneMs keeps attack, decay and
    // release at 1 ms or more. A skew below 1 gives the short times more of the control's travel.
    const Range fromZero (0.0f, 5.0f, 0.0f, 0.3f);
    const Range fromOneMs (0.001f, 10.0f, 0.0f, 0.3f);
    const Range unit (0.0f, 1.0f);
    const Range bipolar (-1.0f, 1.0f);
    const auto divisionTexts = divisionNames();

    for (int index = 0; index < count; ++index)
    {
        const auto d = defaultsFor (index);
        // Numbering starts at 1, giving for example id "env1mode" with name "Env 1 Mode".
        const auto id = "env" + juce::String (index + 1);
        const auto name = "Env " + juce::String (index + 1) + " ";

        builder.addChoice (id + "mode", name + "Mode", modeNames(), d.mode);
        builder.addSeconds (id + "delay", name + "Delay", fromZero, d.delay);
        builder.addSeconds (id + "attack", name + "Attack", fromOneMs, d.attack);
        builder.addSeconds (id + "hold", name + "Hold / On", fromZero, d.hold);
        builder.addSeconds (id + "decay", name + "Decay", fromOneMs, d.decay);
        builder.add (id + "sustain", name + "Sustain", unit, d.sustain, qv::params::percentText);
        builder.addSeconds (id + "release", name + "Release", fromOneMs, d.release);
        builder.addSeconds (id + "off", name + "Off", fromZero, d.off);
        builder.add (id + "curve", name + "Curve", unit, 0.0f, qv::params::percentText);
        builder.add (id + "attackCurve", name + "Attack Curve", bipolar, 0.0f, qv::params::bipolarPercentText);
        builder.addChoice (id + "sync", name + "Sync", { "Free", "Sync" }, 0);

        // Both arrays must follow syncStageIds' stage order (delay, attack, hold, decay, release,
        // off), because one index walks all three.
        const char* stageLabels[] = { "Delay", "Attack", "Hold", "Decay", "Release", "Off" };
        const int divisionDefaults[] = { d.delayDivision, d.attackDivision, d.holdDivision,
                                         d.decayDivision, d.releaseDivision, d.offDivision };
        // Each default is an index into the divisions table, where 0 is a stage of no length.
        for (size_t stage = 0; stage < syncStageIds.size(); ++stage)
            builder.addChoice (id + syncStageIds[stage], name + stageLabels[stage] + " (synced)",
                               divisionTexts, divisionDefaults[stage]);

        builder.add (id + "level", name + "Level", unit, 1.0f, qv::params::percentText);
        builder.addBool (id + "loop", name + "Loop", d.loop);
        builder.addChoice (id + "trigger", name + "Trigger", { "Key", "Free" }, 0);
    }
}

void addParameters (qv::params::Builder& builder, int count, const Defaults& defaults)
{
    // The lambda captures a copy of defaults, which every envelope index then receives.
    addParameters (builder, count, [defaults] (int) { return defaults; });
}
} // namespace qv::envelope
