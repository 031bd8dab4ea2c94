#pragma once

#include "matrix/Layout.h"

#include <array>

namespace qv::matrix::familycolumns
{
/** Each envelope's columns, in this order: the seven stages a voice
    modulates (the order its stage values reach the envelope in), then the
    envelope's level. The ids are the parameters' suffixes after "env<n>". */
enum EnvelopeColumn : int
{
    delayColumn = 0,
    attackColumn,
    holdColumn,
    decayColumn,
    sustainColumn,
    releaseColumn,
    offColumn,
    levelColumn,
    columnsPerEnvelope
};

constexpr int modulatedStages = levelColumn;

inline constexpr std::array<const char*, columnsPerEnvelope> envelopeColumnIds { "delay", "attack", "hold", "decay",
                                                                              "sustain", "release", "off", "level" };

static_assert (numEnvelopeStages == 4 * columnsPerEnvelope, "the four envelopes' columns, each in this order");
} // namespace qv::matrix::familycolumns
