#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <utility>
#include <vector>

/*  A value tree copied into plain lists, and written as an XML document.

    JUCE hands out a value tree's property values only by name, each found
    by a search along the element's properties, and builds an XmlElement by
    searching its attribute list for every attribute it adds: both cost the
    square of an element's attributes, and a saved state with 80,000 of
    them on its root took half a minute to save. The tree's binary form
    lists names and values in order, so a tree is copied through it in one
    pass, and the document is written straight from the copy.

    The document comes out as JUCE's writer prints one by default (the XML
    declaration, "\r\n" line breaks, children indented by two spaces,
    attributes wrapped after 60 columns), except for an element marked to
    go on one line: it is written with everything inside it on the line it
    starts, never indented or wrapped. Indenting deep content and wrapping
    attributes under a long tag name multiplies a document's size. */

namespace qv::plaintree
{
struct Element
{
    juce::String type;
    std::vector<std::pair<juce::String, juce::var>> attributes; ///< in order, each name once
    std::vector<Element> children;
    bool oneLine = false; ///< this element and all inside it on one line

    /** The attribute's value, or null. */
    const juce::var* find (const juce::String& name) const noexcept;
    /** Replaces the attribute's value, or adds the attribute at the end. */
    void set (const juce::String& name, const juce::var& value);
};

/** The tree, read in one pass. */
Element fromValueTree (const juce::ValueTree& tree);

/** Writes the document. A double is written as the shortest text that reads
    back as the same number (as its float's shortest text when it holds a
    float widened). Stops and returns false once more than limitBytes are
    written. */
bool writeDocument (const Element& root, juce::OutputStream& out, size_t limitBytes);
} // namespace qv::plaintree
