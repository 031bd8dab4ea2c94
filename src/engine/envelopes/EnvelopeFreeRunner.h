#pragma once

#include "engine/envelopes/EnvelopeParameters.h"

#include <cstdint>

/*  A free-running envelope: one per envelope slot, owned by the processor.
    A Trapezoid whose trigger is Free follows this runner instead of the note,
    so that every voice sees the same phase; the runner itself follows the
    host timeline and can be placed at any timeline position in constant time
    (a host loop or jump may land tens of millions of samples away). */

namespace qv::envelope
{
class FreeRunner
{
public:
    void prepare (double sampleRate) noexcept;

    /** Refreshes the settings and advances by one sub-block; an envelope that
        is not a free Trapezoid marks the runner not running. */
    void advance (const Parameters& parameters, double bpm, int numSamples) noexcept;

    /** Places the runner at a host timeline position in samples, as if it had
        been started at position 0 and stepped there sample by sample. */
    void placeAt (const Parameters& parameters, double bpm, std::int64_t position) noexcept;

    bool isRunning() const noexcept { return running; }
    const ModEnvelope& getEnvelope() const noexcept { return envelope; }

private:
    ModEnvelope envelope;
    bool running = false;
    double sampleRate = 44100.0;
};
} // namespace qv::envelope
