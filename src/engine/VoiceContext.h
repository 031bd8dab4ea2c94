#pragma once

#include "JuceIncludes.h"
#include "engine/MidiControllerState.h"

namespace qv::matrix { struct Layout; class RouteList; }
namespace qv::envelope { struct Parameters; class FreeRunner; }
namespace qv::filters { struct Parameters; }

/** What every voice shares, filled once by the processor at construction. */
struct VoiceContext
{
    const qv::matrix::Layout* layout = nullptr;
    const qv::matrix::RouteList* routes = nullptr;
    const juce::AudioBuffer<float>* globalSources = nullptr;
    /** Bends, pressures, slide and wheel, written by the note handler. */
    const MidiControllerState* controllers = nullptr;
    std::uint32_t projectSeed = 1;
};
