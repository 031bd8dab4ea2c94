/*
 * Keeps one envelope slot's shared free Trapezoid in step with the host: advance steps it by each
 * sub-block, and placeAt rebuilds its phase at a timeline position without stepping. Either call
 * stops the runner when the slot is not a free Trapezoid.
 */
#include "engine/envelopes/EnvelopeFreeRunner.h"

#include <algorithm>

namespace qv::envelope
{
void FreeRunner::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    envelope.prepare (newSampleRate);
}

void FreeRunner::advance (const Parameters& parameters, double bpm, int numSamples) noexcept
{
    if (! parameters.isFreeTrapezoid())
    {
        running = false;
        return;
    }

    envelope.settings = parameters.settings (bpm, nullptr);
    if (! running)
    {
        envelope.start();
        running = true;
    }
    envelope.advance (numSamples);
}

void FreeRunner::placeAt (const Parameters& parameters, double bpm, std::int64_t position) noexcept
{
    if (! parameters.isFreeTrapezoid())
    {
        running = false;
        return;
    }

    envelope.settings = parameters.settings (bpm, nullptr);
    // Going idle first makes start() rise from level 0, which placeInLoop requires; a position of
    // 1000 in a 300-sample loop lands 100 samples in.
    envelope.setIdle();
    envelope.start();
    running = ! envelope.hasEmptyLoop();
    if (running)
        envelope.placeInLoop (std::max<std::int64_t> (position, 0) % envelope.loopLength());
}
} // namespace qv::envelope
