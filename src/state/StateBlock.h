#pragma once

#include "state/XmlDocumentRead.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <memory>

/*  The byte layout of a saved plug-in state: the magic number 0x21324356
    (little-endian), the length n of the XML text, the text itself (as
    plaintree writes it: as JUCE's XML writer prints a document by default,
    with declaration, "\r\n" line breaks and attributes wrapped at 60
    columns) and a zero byte; n is the block size minus 9. JUCE's
    copyXmlToBinary would put the whole document on one line, so the block
    is written here. */

namespace qv::stateblock
{
inline constexpr std::uint32_t magic = 0x21324356;

/** The most text the instrument saves: half of what any reader takes, as a
    host may wrap the block further (the standalone application keeps it as
    base64 text in its settings file, a third larger) and a state saved past
    the read bound would be refused on the next reopen. */
inline constexpr size_t maxSavedTextBytes = xmlreading::maxDocumentBytes / 2;
/** The largest block the instrument saves, and so the largest it takes
    from a file or a value of its own. */
inline constexpr size_t maxSavedBytes = maxSavedTextBytes + 9;

/** The block holding this XML text, replacing the destination's contents. */
void write (const void* text, size_t textBytes, juce::MemoryBlock& destination);

/** The document inside a block, or null when the block is shorter than nine
    bytes, carries another magic number, a length of 0 or less, or text that
    does not parse. Text past the end of the block is never read: the first
    min(length, size - 8) bytes after the header are read, through the
    guarded way in of xmlreading, by its walk alone
    (state/XmlDocumentRead.h). A document refused there as hostile (nested
    too deep, declaring a document type, holding a processing instruction,
    an attribute the framework would decode or one repeated) or for its
    size is not parsed; whyNot, when given, then says why (it
    stays empty for text that is just not a document). */
std::unique_ptr<xmlreading::Document> read (const void* data, int sizeInBytes, juce::String* whyNot = nullptr);

/** 32-bit FNV-1a over the bytes (offset basis 0x811C9DC5, prime 16777619). */
std::uint32_t fnv1a (const void* data, size_t sizeInBytes) noexcept;
} // namespace qv::stateblock
