#pragma once

#include "matrix/Layout.h"

namespace strings
{
/** The instrument's matrix: its sources, destinations, pages and cell rules. */
std::unique_ptr<qv::matrix::Layout> makeMatrixLayout();
} // namespace strings
