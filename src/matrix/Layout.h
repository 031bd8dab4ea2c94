#pragma once

#include "JuceIncludes.h"

namespace qv::matrix
{
/** The immutable matrix description: sources, destinations, pages and cell rules. */
struct Layout
{
    int numSources() const { return 0; }
    int numDestinations() const { return 0; }
};
} // namespace qv::matrix
