#pragma once

#include "JuceForward.h"
#include "matrix/Layout.h"

namespace qv::envelope
{
/** Installs the layout's dimmed-cell and dimming-key rules: an envelope stage
    column is greyed on every row while its envelope's mode does not use that
    stage. Both read the four "envNmode" parameters live, so the editor sees a
    mode change at its next repaint; a missing mode parameter dims nothing. */
void attachMatrixDimming (qv::matrix::Layout& layout, juce::AudioProcessorValueTreeState& parameters);
} // namespace qv::envelope
