#include "RenderHarness.h"

namespace
{
void idleNoNotes (benchmark::State& state)
{
    OrvoProcessor processor;
    bench::renderOffline (state, processor, { 48000.0, 64, 1.0, {} });
}
} // namespace

BENCHMARK (idleNoNotes)->Name ("idle, no notes")->Unit (benchmark::kMillisecond)->UseRealTime();
