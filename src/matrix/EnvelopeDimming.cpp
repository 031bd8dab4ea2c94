/*
 * Gives a layout live rules that grey the envelope stage columns left unused by their envelope's
 * current mode, and a key that changes when any of the four modes changes.
 */
#include "matrix/EnvelopeDimming.h"

#include "matrix/EnvelopeColumns.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

namespace qv::envelope
{
namespace
{
using namespace qv::matrix::familycolumns;

// For each of an envelope's columns (delay, attack, hold, decay, sustain,
// release, off, level), the modes (bit 0 AD ... bit 5 Trapezoid) that use it.
constexpr std::uint32_t stageUsedInModes[columnsPerEnvelope] = { 0x10, 0x3F, 0x28, 0x3D, 0x1C, 0x1E, 0x20, 0x3F };
} // namespace

void attachMatrixDimming (qv::matrix::Layout& layout, juce::AudioProcessorValueTreeState& parameters)
{
    std::array<const std::atomic<float>*, 4> modes {};
    for (int e = 0; e < 4; ++e)
        modes[(size_t) e] = parameters.getRawParameterValue ("env" + juce::String (e + 1) + "mode");

    const int firstStage = layout.firstEnvelopeStageDestination();

    // Example: destination firstStage + 19 gives d 19, envelope 19 / 8 = 2 (the third mode) and
    // column 19 % 8 = 3 (decay). The row argument is ignored.
    layout.dimmed = [modes, firstStage] (int, int destination)
    {
        const int d = destination - firstStage;
        if (d < 0 || d >= numEnvelopeStages)
            return false;
        const auto* mode = modes[(size_t) (d / columnsPerEnvelope)];
        if (mode == nullptr)
            return false;
        const auto m = juce::jlimit (0, 5, (int) mode->load());
        return ((stageUsedInModes[d % columnsPerEnvelope] >> m) & 1u) == 0;
    };

    layout.dimmingKey = [modes]
    {
        std::int64_t key = 0;
        for (const auto* mode : modes)
            key = key * 8 + (mode != nullptr ? (std::int64_t) mode->load() : 0);
        return key;
    };
}
} // namespace qv::envelope
