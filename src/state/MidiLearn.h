#pragma once

// MIDI learn lives in state/midi; this name stays until every includer moves.
#include "state/midi/MidiLearn.h"
