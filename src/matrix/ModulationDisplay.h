#pragma once

#include "matrix/Layout.h"

namespace qv::matrix
{
/** Per-destination live modulation published by the audio thread for the editor. */
class ModulationDisplay
{
public:
    explicit ModulationDisplay (const Layout& l) : layout (l) {}

private:
    const Layout& layout;
};
} // namespace qv::matrix
