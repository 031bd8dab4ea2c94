#pragma once

#include "state/XmlDocumentRead.h"
#include "state/XmlReading.h"

#include <juce_data_structures/juce_data_structures.h>

/*  The framework's parser as the oracle of the walk's own reading: the
    parser's way in (the walk's check, then JUCE's XmlDocument and a value
    tree) and the walk alone must read any bytes alike. Used by the tests and
    the host state's fuzz target; the instrument never reads a state twice. */

namespace xmlreadingoracle
{
/** Every name and value of the tree, each with its length, so no two trees
    that differ at all read alike. */
inline juce::String dump (const juce::ValueTree& tree)
{
    juce::String text;
    text << "<" << tree.getType().toString();
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        const auto value = tree[name].toString();
        text << " " << name.toString() << "(" << value.getNumBytesAsUTF8() << ")=[" << value << "]";
    }
    text << ">";
    for (const auto& child : tree)
        text << dump (child);
    return text << "</>";
}

/** Empty when the walk alone reads the bytes as the parser does: both
    refuse them for the same reason, or both read the same tree. */
inline juce::String differenceFromTheParser (const void* data, size_t size)
{
    juce::String whyParser, whyWalk;
    auto shapeParser = qv::xmlreading::Shape::fine, shapeWalk = qv::xmlreading::Shape::fine;
    const auto parsed = qv::xmlreading::parse (data, size, &whyParser, &shapeParser);
    const auto read = qv::xmlreading::read (data, size, &whyWalk, &shapeWalk);
    if ((parsed == nullptr) != (read == nullptr))
        return parsed == nullptr ? "only the parser refuses it: " + whyParser : "only the walk refuses it: " + whyWalk;
    if (parsed == nullptr)
        return whyParser == whyWalk && shapeParser == shapeWalk ? juce::String()
                                                                : "refused for another reason: " + whyParser + " / " + whyWalk;
    const auto treeFromParser = qv::xmlreading::toValueTree (*parsed);
    const auto treeFromWalk = read->toValueTree (0);
    // Every value read from text is a string, which the trees compare as
    // the dumps would; the dumps, built a piece at a time, cost a fuzz
    // target most of its time when made for every input.
    if (treeFromParser.isEquivalentTo (treeFromWalk))
        return {};
    const auto fromParser = dump (treeFromParser);
    const auto fromWalk = dump (treeFromWalk);
    return fromParser == fromWalk ? juce::String() : "read differently:\n" + fromParser + "\n" + fromWalk;
}

} // namespace xmlreadingoracle
