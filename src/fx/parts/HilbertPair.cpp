#include "fx/parts/HilbertPair.h"

#include <cstddef>

namespace qv::fx
{
namespace
{
constexpr double coefficientsA[4] { 0.47940086558884, 0.8762184935393101, 0.9765975895081993, 0.9974992559355491 };
constexpr double coefficientsB[4] { 0.16175849836770106, 0.7330289323414905, 0.9453497003291133, 0.9905991566845292 };
} // namespace

void HilbertPair::reset() noexcept
{
    chainA = {};
    chainB = {};
    previousA = 0.0;
}

double HilbertPair::run (std::array<Section, 4>& sections, const double* coefficients, double x) noexcept
{
    for (size_t k = 0; k < 4; ++k)
    {
        auto& s = sections[k];
        // The state shifts by one sample per call, so x2 and y2 are two samples back.
        const double y = coefficients[k] * (x + s.y2) - s.x2;
        s.x2 = s.x1;
        s.x1 = x;
        s.y2 = s.y1;
        s.y1 = y;
        x = y;
    }
    return x;
}

HilbertPair::Output HilbertPair::process (double x) noexcept
{
    Output out;
    // Reads the held output before it is overwritten.
    out.i = previousA;
    previousA = run (chainA, coefficientsA, x);
    out.q = run (chainB, coefficientsB, x);
    return out;
}
} // namespace qv::fx
