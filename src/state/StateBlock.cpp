/*
 * Frames XML text as a saved-state block and takes a block apart again into a parsed document,
 * refusing anything not framed as ours; it also hashes bytes with FNV-1a.
 */
#include "state/StateBlock.h"

#include "state/XmlReading.h"

#include <algorithm>
#include <cstring>

namespace qv::stateblock
{
namespace
{
// Lowest byte first: 0x00000102 is written as 02 01 00 00.
void putLittleEndian (std::uint8_t* bytes, std::uint32_t value) noexcept
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = (std::uint8_t) (value >> (8 * i));
}

std::uint32_t readLittleEndian (const std::uint8_t* bytes) noexcept
{
    return (std::uint32_t) bytes[0] | ((std::uint32_t) bytes[1] << 8)
           | ((std::uint32_t) bytes[2] << 16) | ((std::uint32_t) bytes[3] << 24);
}
} // namespace

void write (const void* text, size_t textBytes, juce::MemoryBlock& destination)
{
    // Eight header bytes, the text and one zero byte: 100 bytes of text make a 109-byte block.
    destination.setSize (textBytes + 9);
    auto* bytes = static_cast<std::uint8_t*> (destination.getData());
    putLittleEndian (bytes, magic);
    putLittleEndian (bytes + 4, (std::uint32_t) textBytes);
    if (textBytes > 0)
        std::memcpy (bytes + 8, text, textBytes);
    bytes[8 + textBytes] = 0;
}

std::unique_ptr<xmlreading::Document> read (const void* data, int sizeInBytes, juce::String* whyNot)
{
    // A block of eight bytes or fewer has a header at most and no text.
    if (data == nullptr || sizeInBytes <= 8)
        return nullptr;

    const auto* bytes = static_cast<const std::uint8_t*> (data);
    if (readLittleEndian (bytes) != magic)
        return nullptr;

    // Read as signed, so a length with its top bit set turns negative and is refused like zero.
    const auto length = (std::int32_t) readLittleEndian (bytes + 4);
    if (length <= 0)
        return nullptr;

    // A stated length of 500 in a 109-byte block reads 101 bytes; a length of 100 reads 100 and
    // leaves out the trailing zero.
    const auto textBytes = (size_t) std::min (length, sizeInBytes - 8);
    // Only a refusal of hostile markup or of size is worth a word: a block
    // that is not ours or not XML at all is ignored as it always was, silently.
    juce::String why;
    auto shape = xmlreading::Shape::fine;
    auto root = xmlreading::read (bytes + 8, textBytes, &why, &shape);
    if (root == nullptr && whyNot != nullptr && (xmlreading::isHostile (shape) || textBytes > xmlreading::maxDocumentBytes))
        *whyNot = why;
    return root;
}

std::uint32_t fnv1a (const void* data, size_t sizeInBytes) noexcept
{
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    // Unsigned multiplication wraps modulo 2^32, so every byte mixes into all 32 bits.
    std::uint32_t hash = 0x811C9DC5u;
    for (size_t i = 0; i < sizeInBytes; ++i)
    {
        hash ^= bytes[i];
        hash *= 16777619u;
    }
    return hash;
}
} // namespace qv::stateblock
