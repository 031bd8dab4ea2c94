#pragma once

#include "state/PlainTree.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <map>
#include <memory>
#include <vector>

/*  What a restored state held that this version does not know (a newer
    version's elements, and whatever sits inside a parameter's element),
    kept in the document it came in, to be saved back as it came.

    It stays out of the parameter tree. A state within the reader's bound can
    hold a million small elements; as value trees each cost allocations to
    build, to swap in and to destroy, and such a restore took over a second.
    Kept here they cost the restore nothing, and only a save reads them. */

namespace qv::xmlreading
{
class Document;
}

namespace qv::savedstate
{
struct ForeignElements
{
    std::shared_ptr<const xmlreading::Document> document;
    /** The root's unknown children, in document order. */
    std::vector<int> children;
    /** A parameter's id, and its element whose children are kept inside the
        parameter's "PARAM" when saved. */
    std::map<juce::String, int> insideParameters;

    bool isEmpty() const noexcept { return children.empty() && insideParameters.empty(); }

    /** The fewest bytes a save can write all of it in: a save that cannot
        hold it leaves it out without building it. */
    size_t leastWrittenBytes() const noexcept;

    /** An element of the document and all inside it, as the save writes an
        unknown element: on one line. */
    plaintree::Element toPlain (int element) const;
    /** The children kept inside a parameter's "PARAM", if any. */
    std::vector<plaintree::Element> insideParameter (const juce::String& id) const;
};

/** The instrument's foreign content, restored on one thread and saved on
    another: each side takes or swaps a pointer to an unchanging record. */
class ForeignContent
{
public:
    std::shared_ptr<const ForeignElements> get() const;

    /** Holds these from now on (null: nothing foreign), and returns what it
        held, for the caller to release outside any lock it holds. */
    std::shared_ptr<const ForeignElements> exchange (std::shared_ptr<const ForeignElements> elements);

private:
    mutable juce::SpinLock lock;
    std::shared_ptr<const ForeignElements> held;
};
} // namespace qv::savedstate
