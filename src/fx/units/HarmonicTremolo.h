#pragma once

#include "fx/units/EffectUnit.h"
#include "fx/parts/BandSplitter.h"

#include <vector>

namespace qv::fx
{
/** Harmonic tremolo: parts of the spectrum dip in turn, driven by one LFO.
    "Odd / Even" is rendered by the voices from the LFO and depth that feed()
    computes; "Crossover" and "Scan" run here. Outside LIVE the signal goes
    through two linear-phase band splitters (one per channel) in every mode,
    also when off, so the effect always delays by N and the chain's latency
    never moves with the settings; in LIVE first-order crossovers replace
    them and the latency is 0.

    The chain drives it like every unit (see EffectUnit.h); this one also
    has setLive, getLatencySamples and the voice-side feed. */
class HarmonicTremolo
{
public:
    void prepare (const Preparation& preparation);
    void reset() noexcept;

    /** LIVE drops the splitters' look-ahead; the splitters lose their tails. */
    void setLive (bool live) noexcept;
    bool isLive() const noexcept { return liveMode; }

    /** N outside LIVE, 0 in LIVE, whatever the settings. */
    int getLatencySamples() const noexcept { return liveMode ? 0 : splitterSize; }

    void requestResync() noexcept;

    /** Runs the LFO for one sub-block of the processor's feed, ahead of the
        voices: the phases go into the effect's own rings (read back N later
        by process) and into the arrays the voices read. parameters are the
        live values, context the processor's (latency 0), modulation the
        chain's ring, filled for this sub-block. */
    void feed (const Parameters& parameters, int count, const ModulationRing& modulation, const Context& context) noexcept;

    /** What the voices render for Odd / Even: the `htMode` index while on,
        -1 while off; the per-sample phase and smoothed depth of the last feed. */
    int getVoiceMode() const noexcept { return voiceMode; }
    const float* getVoicePhase() const noexcept { return voicePhase.data(); }
    const float* getVoiceDepth() const noexcept { return voiceDepth.data(); }

    void process (float* left, float* right, int count, const Context& context,
                  const Parameters& parameters, const Modulation& modulation) noexcept;

    /** Whether these settings need the held notes (key tracking while on). */
    static bool tracksNotes (const Parameters& parameters) noexcept
    {
        return parameters.isOn (param::htOn) && parameters.isOn (param::htKeyTrack);
    }

private:
    void buildTables (int bandCount, float split) noexcept;

    double sampleRate = 48000.0;
    int splitterSize = 256;
    bool liveMode = false;

    BandSplitter splitterLeft, splitterRight;
    int builtBandCount = 0;
    float builtSplit = 0.0f;

    int voiceMode = -1;
    std::vector<float> voicePhase, voiceDepth;
};
} // namespace qv::fx
