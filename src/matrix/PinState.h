#pragma once

#include "matrix/Layout.h"

namespace qv::matrix
{
/** Pin sets A and B, one depth per cell, with a change counter every writer bumps. */
class PinState
{
public:
    explicit PinState (const Layout& l) : layout (l) {}
    void resetToDefaults() {}

private:
    const Layout& layout;
};
} // namespace qv::matrix
