#pragma once

#include "fx/units/EffectUnit.h"
#include "fx/parts/BandSplitter.h"
#include "fx/parts/LfoPhase.h"
#include "fx/parts/Smoother.h"
#include "fx/units/ModeFade.h"
#include "fx/units/SwitchFade.h"

#include <array>
#include <vector>

namespace qv::fx
{
/** Harmonic tremolo: parts of the spectrum dip in turn, driven by one LFO.
    "Odd / Even" is rendered by the voices from the LFO and depth that feed()
    computes; "Crossover" (lows against highs around a split, which can
    follow the newest note's harmonic) and "Scan" (a dip running up eight
    octave bands) run here. Outside LIVE the signal goes through two
    linear-phase band splitters (one per channel) in every mode, also when
    off, so the effect always delays by N and the chain's latency never
    moves with the settings; in LIVE first-order crossovers replace them and
    the latency is 0.

    The LFO runs once, in the feed, ahead of the voices; its phases wait in
    rings indexed by chain time, so the chain side reads the phase that the
    voices heard for the audio it is processing. Switching the effect off
    fades its dip out over 20 ms, in the voices and in the chain, before it
    lets the signal pass; switching it on fades the dip in. A change of mode
    while it sounds fades the dip out under the old mode and in under the new
    (10 ms each): the band plans and crossovers change only under no dip.

    The chain drives it like every unit (see EffectUnit.h); this one also
    has setLive, getLatencySamples and the voice-side feed. */
class HarmonicTremolo
{
public:
    enum Mode { oddEven = 0, crossover = 1, scan = 2 };

    void prepare (const Preparation& preparation);
    void reset() noexcept;

    /** LIVE drops the splitters' look-ahead; the splitters lose their tails. */
    void setLive (bool live) noexcept;
    bool isLive() const noexcept { return liveMode; }

    /** N outside LIVE, 0 in LIVE, whatever the settings. */
    int getLatencySamples() const noexcept { return liveMode ? 0 : splitterSize; }

    void requestResync() noexcept { lfo.requestResync(); }

    /** Runs the LFO for one sub-block of the processor's feed, ahead of the
        voices: the phases go into the effect's own rings (read back N later
        by process) and into the arrays the voices read. parameters are the
        live values, context the processor's (latency 0), modulation the
        chain's ring, filled for this sub-block. */
    void feed (const Parameters& parameters, int count, const ModulationRing& modulation, const Context& context) noexcept;

    /** What the voices render for Odd / Even: the `htMode` index while on
        (and while its dip fades out), -1 while off; the per-sample phase and
        smoothed depth of the last feed. */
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
    static constexpr int scanBands = 8;

    /** A first-order low-pass in the trapezoidal form, for LIVE. */
    struct Section
    {
        double g = 0.0;
        double z = 0.0;

        double lowPass (double x) noexcept
        {
            const double v = (x - z) * g / (1.0 + g);
            const double low = v + z;
            z = low + v;
            return low;
        }
    };

    struct Run;
    void processPiece (float* left, float* right, int from, int count, const Context& context,
                       const Parameters& parameters, const Modulation& modulation) noexcept;
    void buildTables (int bandCount, float split) noexcept;
    void runSplitters (float* left, float* right, int count, const Context& context, const Run& run) noexcept;
    void runLive (float* left, float* right, int count, const Context& context, const Run& run) noexcept;
    double warp (double frequency) const noexcept;
    float splitAt (const Run& run, const Context& context, int i) const noexcept;

    double sampleRate = 48000.0;
    int splitterSize = 256;
    bool liveMode = false;

    BandSplitter splitterLeft, splitterRight;
    int builtBandCount = 0, drainRemaining = 0;
    float builtSplit = 0.0f, rebuildBelow = 0.0f, rebuildAbove = 0.0f;

    // The LFO as the feed runs it, and its phases by chain time.
    LfoPhase lfo;
    float cachedRateModulation = 0.0f;
    double rateMultiplier = 1.0;
    Smoother feedDepth;
    SwitchFade feedFade;
    std::vector<float> leftPhases, rightPhases;
    int phaseMask = 0;
    int voiceMode = -1, lastVoiceMode = -1;
    std::vector<float> voicePhase, voiceDepth;

    // The chain side.
    Smoother depth;
    SwitchFade fade;
    int soundingMode = -1; // the mode heard: the last one switched on until its dip has faded out
    std::vector<float> runDepth;
    ModeFade modeFade;
    std::vector<float> modeGains;

    // LIVE.
    std::array<std::array<Section, scanBands - 1>, 2> sections {};
    int liveSectionsMode = -1;
    float designedFrequency = -1.0f;
};
} // namespace qv::fx
