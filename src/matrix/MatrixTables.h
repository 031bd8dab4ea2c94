#pragma once

#include "matrix/Layout.h"

#include <memory>
#include <vector>

/*  The instrument's own part of the matrix: its two rows (String, Exciter),
    its ten string and exciter columns, its first page and the rules that
    keep per-note sources away from what all notes share. */

namespace strings
{
/** The ten instrument destinations, pitch to unison detune. */
std::vector<qv::matrix::Destination> matrixDestinations();

/** The whole grid: instrument rows and columns first, then the family's,
    with the cell rules in place and cached. */
std::unique_ptr<qv::matrix::Layout> makeMatrixLayout();

/** Explanations of a blocked cell, shown by the editor. */
extern const char* const effectsBlockedMessage;
extern const char* const followerTimesBlockedMessage;
} // namespace strings
