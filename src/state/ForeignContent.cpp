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
