#pragma once

#include "state/XmlReading.h"
#include "state/XmlWalk.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

/*  A document read by the walk alone: the walk that checks it (every
    refusal of XmlReading.h, the same words for each) notes where its
    elements and attributes lie, and this reads them from there. No
    framework element is built: a host's state can hold a hundred thousand
    children that the restore only takes a value from, and building an
    element with two attribute nodes for each took most of such a restore.
    The caller builds value trees of the elements it keeps.

    What it yields is what the framework's parser and ValueTree::fromXml
    make of the same text: the tag and attribute names as written, each
    value with its entities decoded as that parser decodes them (the five
    named ones in any letter case, &#N; and &#xN;), and no text (a value
    tree has no place for it). Comments, CDATA and the declaration are
    walked over. */

namespace qv::xmlreading
{
class Document
{
public:
    Document (juce::String text, walk::Record record);

    /** Elements in document order, the root (0) first. */
    int size() const noexcept { return (int) record.elements.size(); }

    /** One past the element's last descendant: its next sibling, if any. */
    int end (int element) const noexcept { return (int) record.elements[(size_t) element].end; }

    juce::String tagName (int element) const;
    bool hasTagName (int element, juce::StringRef name) const noexcept;

    bool hasAttribute (int element, juce::StringRef name) const noexcept;

    /** The attribute's value, decoded; empty when the element has none. */
    juce::String attribute (int element, juce::StringRef name) const;

    /** The fewest bytes a writer can write the element and all inside it in,
        on one line: each tag and attribute name as written, with its
        brackets, quotes and spaces, and every value empty. */
    size_t leastWrittenBytes (int element) const noexcept;

    /** The element's attributes, names and decoded values, in their order. */
    std::vector<std::pair<juce::String, juce::var>> attributes (int element) const;

    /** The element's attributes as properties of the tree, in their order. */
    void copyAttributes (int element, juce::ValueTree& tree) const;

    /** The element and what lies inside it to `levels` below it (all of it
        by default), as ValueTree::fromXml makes a tree of the parsed element
        without its text. */
    juce::ValueTree toValueTree (int element, int levels = maxNesting) const;

private:
    const walk::AttributeSpan* find (int element, juce::StringRef name) const noexcept;
    bool matches (walk::Span span, juce::StringRef name) const noexcept;
    juce::String textOf (walk::Span span) const;
    juce::String valueOf (const walk::AttributeSpan& attribute) const;

    juce::String text;
    walk::Record record;
};

/** Bytes of a document, decoded as parse() decodes them and refused as it
    refuses them, read by the walk alone: null when refused (whyNot and
    shape then say why, as parse() says it). */
std::unique_ptr<Document> read (const void* data, size_t sizeInBytes, juce::String* whyNot = nullptr,
                                Shape* shape = nullptr);
} // namespace qv::xmlreading
