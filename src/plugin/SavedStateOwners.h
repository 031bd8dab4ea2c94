#pragma once

#include "state/SavedState.h"

class OrvoProcessor;

/** The processor's members a saved state is made of, with the instrument's
    adapters for the effect order, MIDI learn and the preset manager. */
qv::savedstate::Owners savedStateOwners (OrvoProcessor& processor);
