#include "state/ForeignContent.h"

#include "state/XmlDocumentRead.h"

namespace qv::savedstate
{
plaintree::Element ForeignElements::toPlain (int element) const
{
    plaintree::Element plain;
    plain.type = document->tagName (element);
    plain.attributes = document->attributes (element);
    plain.oneLine = true;
    // The reader holds a document to its nesting limit, so this recursion is shallow.
    for (auto child = element + 1; child < document->end (element); child = document->end (child))
        plain.children.push_back (toPlain (child));
    return plain;
}

std::vector<plaintree::Element> ForeignElements::insideParameter (const juce::String& id) const
{
    std::vector<plaintree::Element> inside;
    if (const auto found = insideParameters.find (id); found != insideParameters.end())
        for (auto child = found->second + 1; child < document->end (found->second); child = document->end (child))
            inside.push_back (toPlain (child));
    return inside;
}

size_t ForeignElements::leastWrittenBytes() const noexcept
{
    // Each on a line of its own: a line break and the indentation of a
    // child of the root (two spaces) or of a parameter (four).
    size_t bytes = 0;
    for (const auto child : children)
        bytes += 4 + document->leastWrittenBytes (child);
    for (const auto& inside : insideParameters)
        for (auto child = inside.second + 1; child < document->end (inside.second); child = document->end (child))
            bytes += 6 + document->leastWrittenBytes (child);
    return bytes;
}

std::shared_ptr<const ForeignElements> ForeignContent::get() const
{
    const juce::SpinLock::ScopedLockType locked (lock);
    return held;
}

std::shared_ptr<const ForeignElements> ForeignContent::exchange (std::shared_ptr<const ForeignElements> elements)
{
    const juce::SpinLock::ScopedLockType locked (lock);
    std::swap (held, elements);
    return elements;
}
} // namespace qv::savedstate
