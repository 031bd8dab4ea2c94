#pragma once

namespace qv
{
/** A one-pole, one-zero high-pass that removes a steady offset from the
    output: y = x - x1 + R * y1 with R = exp(-2 pi fc / fs). The string loop,
    the filters and the effects can leave a small DC offset that would eat
    headroom in the limiter; a 5 Hz corner removes it without touching the
    lowest string notes. The state is kept in double precision because R sits
    within 1e-3 of 1 and float rounding would leave a residual offset.

    A sample that is not finite is taken as silence, so one bad value from
    upstream cannot lodge in the state and silence (or poison) every later
    block. */
class DcBlocker
{
public:
    void prepare (double sampleRate, double cornerHz = 5.0) noexcept;
    void reset() noexcept;
    void process (float* samples, int count) noexcept;

    double getCoefficient() const noexcept { return coefficient; }

private:
    double coefficient = 0.0;
    double previousInput = 0.0;
    double previousOutput = 0.0;
};
} // namespace qv
