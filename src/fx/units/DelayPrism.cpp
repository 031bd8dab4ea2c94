/*
 * Sets the prism up for a sample rate: splitter tables from seven fixed edges, band lines long
 * enough for the 0.3 s spread, then cleared state.
 */
#include "fx/units/DelayPrism.h"

namespace qv::fx::delay
{
void Prism::prepare (double fs, int splitterSize)
{
    sampleRate = fs;
    splitter.prepare (splitterSize);
    static constexpr float edges[] { 150.0f, 300.0f, 600.0f, 1200.0f, 2400.0f, 4800.0f, 9600.0f };
    splitter.buildTables (fs, edges, bands);
    for (auto& line : lines)
        line.prepare ((int) (0.3 * fs) + 12);
    clear();
}

void Prism::clear() noexcept
{
    splitter.reset();
    for (auto& line : lines)
        line.clear();
}
} // namespace qv::fx::delay
