#pragma once

#include "fx/parts/DelayLine.h"
#include "fx/parts/LfoPhase.h"
#include "fx/parts/Smoother.h"
#include "fx/units/EffectUnit.h"
#include "fx/units/ModeFade.h"

#include <array>

namespace qv::fx
{
/** Flanger: a swept, fed-back comb per channel (Classic, Through-zero,
    Barberpole Up and Down). Outside LIVE its dry path is delayed by
    L = round(0.0025 fs) so that Through-zero can sweep the wet path through
    the dry one; L is its latency, in every mode and also when off. In LIVE
    nothing is delayed and Through-zero plays as Classic.

    Classic can tune its comb to the newest note: key tracking blends the
    delay toward one to two periods of it. Barberpole reads three taps whose
    delays glide over eight octaves while a sin^2 window fades each in and
    out, so the sweep never ends. The feedback passes the soft clip, so the
    loop stays bounded at any setting. Switched off, the wet path fades out
    through the mix smoother; once it is silent only the dry delay runs. A
    new mode while it plays fades the wet path and its feedback out under the
    old mode and in under the new one (10 ms each), as the two sweep the
    line at different taps.

    The chain drives it like every unit (see EffectUnit.h). */
class Flanger
{
public:
    enum Mode { classic = 0, throughZero = 1, barberpoleUp = 2, barberpoleDown = 3 };

    void prepare (const Preparation& preparation);
    void reset() noexcept;

    /** LIVE drops the dry delay; both rings of both channels are cleared. */
    void setLive (bool live) noexcept;
    bool isLive() const noexcept { return liveMode; }

    /** L outside LIVE, 0 in LIVE. */
    int getLatencySamples() const noexcept { return liveMode ? 0 : lookAhead; }

    void requestResync() noexcept { lfo.requestResync(); }

    void process (float* left, float* right, int count, const Context& context,
                  const Parameters& parameters, const Modulation& modulation) noexcept;

    /** Whether these settings need the held notes (key tracking while on). */
    static bool tracksNotes (const Parameters& parameters) noexcept
    {
        return parameters.isOn (param::flOn) && parameters.value (param::flKeyTrack) > 0.0f;
    }

private:
    struct Run;
    template <int mode>
    void run (float* left, float* right, int from, int count, const Context& context, const Run& settings,
              const float* gains) noexcept;
    /** Off with the wet path silent: only the lines and the glides move. */
    bool idle (const Run& settings) const noexcept;
    void runIdle (float* left, float* right, int from, int count, const Context& context, const Run& settings) noexcept;
    template <int mode>
    float tap (const DelayLine& line, double phase, float depth, float notePeriod, float keyTrack, int extra) const noexcept;
    void clearLines() noexcept;

    double sampleRate = 48000.0;
    int lookAhead = 120;
    bool liveMode = false;
    DelayLine dryLines[2], wetLines[2];
    LfoPhase lfo;
    Smoother depth, mix, period;
    ModeFade modeFade;
    std::array<float, 256> modeGains {};
};
} // namespace qv::fx
