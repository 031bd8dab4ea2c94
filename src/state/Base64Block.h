#pragma once

#include <juce_core/juce_core.h>

/*  The framework's base64 form of a block of bytes, "<count>.<text>", as the
    standalone application keeps its state in its settings file and the LV2
    wrapper hands a host the state: the decoder trusts the count and sizes
    the block by it before it reads the text, so "-1." asks for a block of
    negative size (std::bad_alloc) and a large count allocates gigabytes for
    a few characters. The one rule, checked wherever such text comes from
    outside before it is decoded.

    Any thread; nothing is shared. */

namespace qv::base64block
{
/** Whether the count is plain decimal digits (at most ten) and no more bytes
    than the text carries, six bits a character. Text without a dot is
    decoded to nothing, so it fits. */
bool fits (const juce::String& value);
} // namespace qv::base64block
