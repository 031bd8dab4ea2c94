#pragma once

#include "JuceIncludes.h"

#include "state/XmlReading.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>

/*  What the document-aware mutators (fuzz/main/ValueMutator.cpp,
    fuzz/main/AudioSetupMutator.cpp) share: half of all mutations are
    libFuzzer's own, on the bytes, which find what breaks the markup; the
    other half read the input as a document, change it and hand its text
    back. Whatever cannot be read, changed or fitted falls back to
    libFuzzer's own, so every call mutates. */

extern "C" std::size_t LLVMFuzzerMutate (std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace documentmutation
{
using Random = std::minstd_rand;

/** A mutation of the input: libFuzzer's own half the time; otherwise the
    input read as a document, `change (document, random)` (false: it made
    no change) and the document written back as `textOf (document)` gives
    it, when that fits in maxSize. */
template <typename Change, typename TextOf>
std::size_t mutate (std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned int seed, Change&& change, TextOf&& textOf)
{
    Random random (seed);
    if (random() % 2 == 0)
        return LLVMFuzzerMutate (data, size, maxSize);
    // Through the readers' guard: a hostile input would stop the framework's parser.
    auto document = qv::xmlreading::parse (data, size);
    if (document == nullptr || document->isTextElement() || ! change (*document, random))
        return LLVMFuzzerMutate (data, size, maxSize);
    const juce::String text = textOf (*document);
    const auto bytes = text.getNumBytesAsUTF8();
    if (bytes > maxSize)
        return LLVMFuzzerMutate (data, size, maxSize);
    std::memcpy (data, text.toRawUTF8(), bytes);
    return bytes;
}

/** A value's text mutated by libFuzzer, within a few hundred bytes; an
    empty text is first given the byte `firstByte()` returns. */
template <typename FirstByte>
juce::String mutatedValue (const juce::String& text, FirstByte&& firstByte)
{
    std::array<std::uint8_t, 512> bytes {};
    auto size = std::min (bytes.size() / 2, text.getNumBytesAsUTF8());
    std::memcpy (bytes.data(), text.toRawUTF8(), size);
    if (size == 0)
        bytes[size++] = firstByte();
    size = LLVMFuzzerMutate (bytes.data(), size, bytes.size());
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes.data()), (int) size);
}
} // namespace documentmutation
