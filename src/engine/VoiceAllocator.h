#pragma once

#include "JuceIncludes.h"

namespace qv
{
/** Claims voices for notes, all unison copies or none, stealing when full. */
template <typename Voice>
class VoiceAllocator
{
public:
    void setVoices (std::vector<Voice*> v) { voices = std::move (v); }

private:
    std::vector<Voice*> voices;
};
} // namespace qv
