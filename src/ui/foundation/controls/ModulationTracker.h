#pragma once

#include <array>
#include <functional>
#include <optional>

namespace ui
{
/** Remembers a knob's live matrix modulation over its last 36 readings, so
    the knob can draw the range swept (about 1.2 s at the display's rate)
    around the current modulated position. Message thread only. */
class ModulationTracker
{
public:
    /** One reading, as proportions 0..1 of the knob's travel; minimum <= maximum. */
    struct Reading
    {
        float value = 0.0f, minimum = 0.0f, maximum = 0.0f;
    };

    static constexpr int ringSize = 36;

    /** Feeds one reading or its absence; `reset` restarts the window first.
        Calls onChange only when the picture moves by more than 0.001. */
    void update (std::optional<Reading> reading, bool reset);

    std::function<void()> onChange;
    std::optional<float> reading;
    float minimum = 0.0f, maximum = 0.0f;

private:
    std::array<float, ringSize> lows {}, highs {};
    int count = 0;
    int writeIndex = 0;
};
} // namespace ui
