#pragma once

#include "dsp/Primitives.h"

#include <algorithm>
#include <cmath>

/*  A voice's vibrato: a sine at the patch's rate, its depth in cents faded
    in from the note's start and scaled by the mod wheel where the patch asks,
    as an offset in semitones added last to the voice's pitch.

    The sine is worked out in full once per control tick and turned by one
    sample's angle in between, within about 1e-15 of the sine.

    Under the vibrato alone a voice's pitch is a smooth curve known ahead of
    time: trackAhead works a whole render call's frequencies and periods out
    before the call's loop (and the frequencies a design span further, for
    the loop designs that look ahead), then leaves the vibrato as if it had
    turned at every sample of the call.

    Plain state, sized by prepare(); never allocates. */
class Vibrato
{
public:
    /** The vibrato's settings as one call plays them. */
    struct Shape
    {
        float rate = 0.0f;  ///< Hz
        float depth = 0.0f; ///< cents at full depth
        float fade = 0.0f;  ///< seconds to full depth from the note's start; 0: none
        double wheel = 1.0; ///< the mod wheel's scaling of the depth (1 when it does not scale it)
    };

    void prepare (double sampleRate) noexcept
    {
        fs = sampleRate;
        sampleDuration = 1.0 / sampleRate;
        rateSeen = spacingRateSeen = -1.0f;
        resync = 0;
    }

    /** A fresh note: the sine from its zero and the fade from its start. */
    void restart() noexcept
    {
        phase = 0.0;
        time = 0.0;
        resync = 0;
    }

    /** The offset goes to 0 at once (a new note, or legato, until the next turn). */
    void clearOffset() noexcept { offset = 0.0; }

    /** Vibrato off: no offset, and the sine worked out in full when it comes back. */
    void stop() noexcept
    {
        offset = 0.0;
        resync = 0;
    }

    /** The offset (semitones) of the last turn. */
    double getOffset() const noexcept { return offset; }

    /** The fade-in has not reached full depth yet. */
    bool fadingIn (const Shape& s) const noexcept { return s.fade > 0.0f && time < s.fade; }

    /** The fade-in ends within the next `samples` samples: the curve has a corner there. */
    bool fadeEndsWithin (const Shape& s, int samples) const noexcept
    {
        return fadingIn (s) && time + samples * sampleDuration >= s.fade;
    }

    /** One sample: the offset for it, then the sine turned on to the next. */
    inline void turn (const Shape& s) noexcept;

    /** Works out the pitch (Hz, and period in samples) for numSamples samples
        from the turn just made, with `held` the rest of the pitch in
        semitones: frequencies into hertz for numSamples + ahead samples,
        periods into period for numSamples. pitchOf (semitones, hertz, period)
        works a pitch out as the voice does. Afterwards the vibrato stands as
        if it had turned at every sample of the call. */
    template <typename PitchOf>
    void trackAhead (const Shape& s, double held, int numSamples, int ahead, PitchOf&& pitchOf, double* hertz,
                     double* period) noexcept;

private:
    double fs = 44100.0, sampleDuration = 1.0 / 44100.0;
    double offset = 0.0, phase = 0.0, time = 0.0;
    // The sine and cosine, worked out in full every control tick and turned
    // by one sample's angle in between.
    double sine = 0.0, cosine = 1.0, step = 0.0, turnCosine = 1.0, turnSine = 0.0;
    float rateSeen = -1.0f;
    int resync = 0;
    // The turn over trackAhead's spacing, for the rate it was worked out at.
    float spacingRateSeen = -1.0f;
    double spacingCosine = 1.0, spacingSine = 0.0;
};

//==============================================================================
void Vibrato::turn (const Shape& s) noexcept
{
    using qv::dsp::twoPi;
    // Faded in: the quotient is at least 1 exactly when the time has reached the fade.
    const double fade = fadingIn (s) ? time / s.fade : 1.0;
    if (s.rate != rateSeen)
    {
        rateSeen = s.rate;
        step = s.rate / fs;
        turnCosine = std::cos (twoPi * step);
        turnSine = std::sin (twoPi * step);
    }
    if (--resync <= 0)
    {
        sine = std::sin (twoPi * phase);
        cosine = std::cos (twoPi * phase);
        resync = qv::dsp::controlTick;
    }
    offset = fade * (s.depth / 100.0) * s.wheel * sine;
    phase += step;
    phase -= std::floor (phase);
    time += sampleDuration;
    const double turned = sine * turnCosine + cosine * turnSine;
    cosine = cosine * turnCosine - sine * turnSine;
    sine = turned;
}

template <typename PitchOf>
void Vibrato::trackAhead (const Shape& s, double held, int numSamples, int ahead, PitchOf&& pitchOf, double* hertz,
                          double* period) noexcept
{
    using qv::dsp::twoPi;
    // The vibrato is a sine at a held rate and depth, so the pitch is a
    // smooth curve: its frequencies and periods are worked out in full every
    // eighth sample and run between as quadratics by forward differences,
    // within 1e-5 cent of the curve. Worked out in full at every sample,
    // the vibrato and the exponential cost about as much as the string.
    constexpr int spacing = 8;
    const double scale = (s.depth / 100.0) * s.wheel;
    const bool fading = fadingIn (s);
    if (spacingRateSeen != s.rate)
    {
        spacingRateSeen = s.rate;
        spacingCosine = std::cos (twoPi * spacing * step);
        spacingSine = std::sin (twoPi * spacing * step);
    }

    // The first sample's vibrato is turned already: its sine and cosine
    // are the pair turned one sample back.
    double nodeSine = sine * turnCosine - cosine * turnSine;
    double nodeCosine = cosine * turnCosine + sine * turnSine;
    const double firstTime = time - sampleDuration;
    double nodeHertz[3], nodePeriod[3];
    const auto node = [&] (int k, int slot)
    {
        const double fade = fading ? std::min ((firstTime + k * sampleDuration) / s.fade, 1.0) : 1.0;
        pitchOf (held + (k == 0 ? offset : fade * scale * nodeSine), nodeHertz[slot], nodePeriod[slot]);
    };
    const auto turnSpacing = [&]
    {
        const double turned = nodeSine * spacingCosine + nodeCosine * spacingSine;
        nodeCosine = nodeCosine * spacingCosine - nodeSine * spacingSine;
        nodeSine = turned;
    };
    node (0, 0);
    for (int start = 0; start < numSamples + ahead; start += 2 * spacing)
    {
        turnSpacing();
        node (start + spacing, 1);
        turnSpacing();
        node (start + 2 * spacing, 2);
        const auto run = [&] (const double* v, double* out, int length)
        {
            const double c = (v[2] - 2.0 * v[1] + v[0]) / (2.0 * spacing * spacing);
            const double b = (v[1] - v[0]) / spacing - spacing * c;
            double value = v[0], slope = b + c;
            const double curve = 2.0 * c;
            for (int k = start; k < std::min (start + 2 * spacing, length); ++k)
            {
                out[k] = value;
                value += slope;
                slope += curve;
            }
        };
        run (nodeHertz, hertz, numSamples + ahead);
        if (start < numSamples)
            run (nodePeriod, period, numSamples);
        nodeHertz[0] = nodeHertz[2];
        nodePeriod[0] = nodePeriod[2];
    }

    // The state as if the vibrato had turned every sample of the call; the
    // sine is worked out in full at the next turn.
    const double last = phase + (numSamples - 1) * step;
    phase = last - std::floor (last);
    time = firstTime + numSamples * sampleDuration;
    resync = 0;
    const double lastFade = fading ? std::min ((time - sampleDuration) / s.fade, 1.0) : 1.0;
    offset = lastFade * scale * std::sin (twoPi * (phase - step));
}
