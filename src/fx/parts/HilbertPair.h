#pragma once

#include <array>

namespace qv::fx
{
/** Two chains of four second-order allpasses whose outputs stay 90 degrees
    apart over most of the audio band: I and Q of an analytic signal, used
    for single-sideband frequency shifting (the chorus's Hz and Sync copies,
    the delay's Shift). Each section is y = c (x + y2) - x2 in z^-2; the
    coefficients are the squares of a published 8-pole Hilbert pair. I is
    chain A's previous output, which lines A up with B in phase. */
class HilbertPair
{
public:
    struct Output
    {
        double i = 0.0;
        double q = 0.0;
    };

    void reset() noexcept;

    Output process (double x) noexcept;

private:
    struct Section
    {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };

    static double run (std::array<Section, 4>& sections, const double* coefficients, double x) noexcept;

    std::array<Section, 4> chainA {};
    std::array<Section, 4> chainB {};
    double previousA = 0.0;
};
} // namespace qv::fx
