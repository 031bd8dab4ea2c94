#pragma once

#include <array>

namespace qv::fx
{
/** The tremolo's wave: the level (0..1) at a phase within one cycle, either
    a trapezoid made of four shares of the cycle (rising, held at the top,
    falling, resting at the bottom) or a pattern of 16 steps whose changes are
    ramped linearly over a fixed edge time, so a pattern of hard steps does
    not click. Filled once per run from plain values, evaluated per sample.

    A step's ramp starts from the level the wave actually had when the step
    began. With an edge no longer than a step that is the previous step's
    level; with a longer edge the previous ramp was still under way, and
    starting from the previous step's nominal level would jump (a click). So
    the steps keep a little state per side: the step last seen and the level
    its ramp started from. */
class TremoloWave
{
public:
    /** One side's place in the step pattern. */
    struct StepState
    {
        int step = -1;          // none yet: the first ramp starts at the previous step's level
        float from = 0.0f, last = 0.0f;
    };

    /** Shares may use any positive scale; they are normalised to one cycle. */
    void setTrapezoid (float attack, float hold, float decay, float rest) noexcept;
    /** The cycle's length (seconds) places the step edges in time. */
    void setSteps (const std::array<float, 16>& levels, double edgeSeconds, double periodSeconds) noexcept;

    bool usesSteps() const noexcept { return steps; }

    /** The trapezoid's level at a phase in [0, 1). */
    float trapezoidAt (double x) const noexcept;
    /** The steps' level at a phase in [0, 1), for one side. */
    float stepsAt (double x, StepState&) const noexcept;

private:
    bool steps = false;
    double rise = 0.25, top = 0.25, fall = 0.25, riseDivisor = 0.25, fallDivisor = 0.25;
    std::array<float, 16> levels {};
    double edgeInSteps = 0.0; // the edge as a fraction of one step's length
};
} // namespace qv::fx
