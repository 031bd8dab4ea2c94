/*
 * Tests PinState, which holds two sets of depths, A and B, for each source and destination cell of
 * the layout from makeMatrixLayout, together with a version counter. Cell 13,7 carries the one
 * default pin, at depth 1, and cells such as 13,63 and 13,70 are blocked, so they read 0 whatever
 * is written to them. Saving gives a MATRIX tree with children A and B that hold one PIN per cell
 * differing from its default. Loading starts again from the defaults and applies each readable
 * PIN. The tests check the writer's order, an XML round trip, the reader's rules for odd input,
 * and how many version steps loads and edits count.
 */
#include <gtest/gtest.h>

#include "matrix/MatrixTables.h"
#include "matrix/PinState.h"

namespace pin_state_test
{

namespace
{
using qv::matrix::PinState;

struct PinStateTest : ::testing::Test
{
    // Declared before pins so that it is built first, because pins is constructed from *layout and
    // members are initialised in declaration order.
    std::unique_ptr<qv::matrix::Layout> layout = strings::makeMatrixLayout();
    PinState pins { *layout };

    // Counts the cells of one set whose depth differs from the layout's default for that cell; 0
    // means the set is at its defaults.
    int nonDefaultCells (bool setB) const
    {
        int n = 0;
        for (int s = 0; s < layout->numSources(); ++s)
            for (int d = 0; d < layout->numDestinations(); ++d)
                n += pins.getPin (setB, s, d) != layout->defaultDepthOf (s, d) ? 1 : 0;
        return n;
    }
};

// A void value leaves the value property out, which produces the "missing value" case the reader
// must handle.
juce::ValueTree pin (const juce::String& src, const juce::String& dst, const juce::var& value)
{
    juce::ValueTree p ("PIN");
    p.setProperty ("src", src, nullptr);
    p.setProperty ("dst", dst, nullptr);
    if (! value.isVoid())
        p.setProperty ("value", value, nullptr);
    return p;
}

// Copies only the properties into a node of a new type, to show that the reader does not depend on
// the PIN type name.
juce::ValueTree renamed (const juce::ValueTree& from, const juce::Identifier& type)
{
    juce::ValueTree copy (type);
    copy.copyPropertiesFrom (from, nullptr);
    return copy;
}

TEST_F (PinStateTest, NewStateHoldsOnlyTheDefaultPinAndSavesEmptySets)
{
    EXPECT_EQ (pins.getVersion(), 2);
    EXPECT_EQ (pins.getPin (false, 13, 7), 1.0f);
    EXPECT_EQ (pins.getPin (true, 13, 7), 1.0f);
    EXPECT_EQ (nonDefaultCells (false), 0);
    EXPECT_EQ (nonDefaultCells (true), 0);

    // Cells at their defaults are not written, so a fresh state saves two empty sets.
    const auto tree = pins.toValueTree();
    EXPECT_EQ (tree.getType(), juce::Identifier ("MATRIX"));
    ASSERT_EQ (tree.getNumChildren(), 2);
    EXPECT_EQ (tree.getChild (0).getType(), juce::Identifier ("A"));
    EXPECT_EQ (tree.getChild (1).getType(), juce::Identifier ("B"));
    EXPECT_EQ (tree.getChild (0).getNumChildren(), 0);
    EXPECT_EQ (tree.getChild (1).getNumChildren(), 0);
}

TEST_F (PinStateTest, WriterSavesChangedCellsSourceMajorAndRoundTripsThroughXml)
{
    // After these writes, set A differs from its defaults in four cells: 13,7 cleared to 0, plus
    // 14,21, 3,10 and 14,2.
    pins.setPin (false, 13, 7, 0.0f);       // default pin cleared: saved as 0
    pins.setPin (false, 14, 21, -0.42f);
    pins.setPin (false, 3, 10, 0.1f);
    pins.setPin (false, 14, 2, 0.3333333f);
    pins.setPin (true, 20, 80, 0.77f);
    pins.setPin (true, 13, 63, 0.5f);       // blocked: stays 0, not saved

    const auto tree = pins.toValueTree();
    const auto a = tree.getChildWithName ("A");
    juce::StringArray order;
    for (const auto& p : a)
        order.add (p["src"].toString() + ">" + p["dst"].toString());
    // Source-major order sorts by source index, then by destination: 3 (ext) comes before 13
    // (vel), which comes before 14 (wheel), and within wheel destination 2 comes before 21; these
    // are the written order, not the order the cells were set.
    EXPECT_EQ (order.joinIntoString (" "), "ext>f1cutoff vel>exclevel wheel>brightness wheel>level");
    EXPECT_EQ ((double) a.getChild (1)["value"], 0.0);
    // Compared against -0.42f widened to double, since the stored value is a float.
    EXPECT_EQ ((double) a.getChild (3)["value"], (double) -0.42f);
    ASSERT_EQ (tree.getChildWithName ("B").getNumChildren(), 1);
    EXPECT_EQ (tree.getChildWithName ("B").getChild (0)["dst"].toString(), "rvshimmer");

    // Through XML text, as the saved state carries it.
    const auto xml = tree.toXmlString();
    PinState restored { *layout };
    restored.fromValueTree (juce::ValueTree::fromXml (xml));
    // Every cell of both sets must come back unchanged, including the cleared default and the
    // unsaved blocked cell.
    for (int s = 0; s < layout->numSources(); ++s)
        for (int d = 0; d < layout->numDestinations(); ++d)
            for (bool setB : { false, true })
                ASSERT_EQ (restored.getPin (setB, s, d), pins.getPin (setB, s, d)) << s << "," << d << "," << setB;
}

TEST_F (PinStateTest, ReaderRules)
{
    struct Case
    {
        const char* what;
        std::vector<juce::ValueTree> pinsA;
        bool withB;
        int source, destination;
        bool setB;
        float expected;
    };
    // A void var, so pin() omits the value property entirely.
    const auto none = juce::var();
    // Cell indices used here: wheel>pitch is 14,0, wheel>decay is 14,1, wheel>pan is 14,22,
    // vel>exclevel is 13,7 and vel>htdepth is the blocked 13,63. Names are matched
    // case-sensitively, so "VEL" and "Pitch" are skipped. A missing value reads 0, not the default
    // 1.
    const Case cases[] = {
        { "above range clamps", { pin ("wheel", "pitch", 3.5) }, true, 14, 0, false, 1.0f },
        { "below range clamps", { pin ("wheel", "pitch", -7) }, true, 14, 0, false, -1.0f },
        { "missing value reads 0", { pin ("vel", "exclevel", none) }, true, 13, 7, false, 0.0f },
        { "text value nan reads 0", { pin ("wheel", "pitch", "nan") }, true, 14, 0, false, 0.0f },
        { "text value inf reads 0", { pin ("wheel", "pitch", "inf") }, true, 14, 0, false, 0.0f },
        { "text value -inf reads 0", { pin ("wheel", "pitch", "-inf") }, true, 14, 0, false, 0.0f },
        { "blocked cell loads 0", { pin ("vel", "htdepth", 0.5) }, true, 13, 63, false, 0.0f },
        { "unknown source skipped, others load", { pin ("VEL", "pitch", 0.5), pin ("wheel", "decay", 0.25) }, true, 13, 0, false, 0.0f },
        { "unknown source skipped, others load", { pin ("VEL", "pitch", 0.5), pin ("wheel", "decay", 0.25) }, true, 14, 1, false, 0.25f },
        { "unknown destination skipped", { pin ("wheel", "Pitch", 0.5) }, true, 14, 0, false, 0.0f },
        { "later duplicate wins", { pin ("wheel", "pan", 0.2), pin ("wheel", "pan", -0.6) }, true, 14, 22, false, -0.6f },
        { "any child type is read", { renamed (pin ("wheel", "pan", 0.2), "X") }, true, 14, 22, false, 0.2f },
        { "missing B keeps defaults", { pin ("vel", "exclevel", 0.5) }, false, 13, 7, true, 1.0f },
        { "missing B, A still loads", { pin ("vel", "exclevel", 0.5) }, false, 13, 7, false, 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::ValueTree tree ("MATRIX"), a ("A");
        // Copies each case node so that the case's own trees are not reparented into this one.
        for (const auto& p : c.pinsA)
            a.appendChild (p.createCopy(), nullptr);
        tree.appendChild (a, nullptr);
        if (c.withB)
            tree.appendChild (juce::ValueTree ("B"), nullptr);

        // Writes 0.9 first, so a load that left this cell alone would fail the check instead of
        // passing by chance.
        pins.setPin (false, c.source, c.destination, 0.9f); // something the load must replace
        pins.fromValueTree (tree);
        EXPECT_EQ (pins.getPin (c.setB, c.source, c.destination), c.expected);
        // Reads back the cell a second time to check that no text or range input can leave a
        // non-finite depth behind.
        EXPECT_TRUE (std::isfinite (pins.getPin (c.setB, c.source, c.destination)));
    }
}

TEST_F (PinStateTest, LoadingCountsOneChangeForTheResetAndOnePerAppliedPin)
{
    juce::ValueTree tree ("MATRIX"), a ("A"), b ("B");
    a.appendChild (pin ("wheel", "pan", 0.5), nullptr);
    a.appendChild (pin ("nothing", "pan", 0.5), nullptr);
    a.appendChild (pin ("vel", "htdepth", 0.5), nullptr); // blocked, still applied as 0
    b.appendChild (pin ("at", "decay", -0.5), nullptr);
    tree.appendChild (a, nullptr);
    tree.appendChild (b, nullptr);

    const auto before = pins.getVersion();
    pins.fromValueTree (tree);
    // One step for the reset, plus one each for wheel>pan, the blocked vel>htdepth (applied as 0)
    // and at>decay; the unknown source "nothing" adds none.
    EXPECT_EQ (pins.getVersion(), before + 1 + 3);

    const auto beforeInvalid = pins.getVersion();
    // An invalid tree still resets both sets to their defaults, which counts as one step.
    pins.fromValueTree (juce::ValueTree());
    EXPECT_EQ (pins.getVersion(), beforeInvalid + 1);
    EXPECT_EQ (nonDefaultCells (false) + nonDefaultCells (true), 0);
}

TEST_F (PinStateTest, EditorWritesKeepTheInvariants)
{
    const auto before = pins.getVersion();
    pins.setPin (true, 13, 70, 0.8f);             // blocked
    pins.setPin (false, 14, 0, 2.0f);              // clamped
    pins.setPin (false, 14, 1, std::nanf (""));    // not finite
    EXPECT_EQ (pins.getPin (true, 13, 70), 0.0f);
    EXPECT_EQ (pins.getPin (false, 14, 0), 1.0f);
    EXPECT_EQ (pins.getPin (false, 14, 1), 0.0f);
    // Each write counts one step, even when it is blocked, clamped or replaced by 0.
    EXPECT_EQ (pins.getVersion(), before + 3);

    // Copying A into B counts as a single step, not one per cell.
    pins.copySet (false); // A into B
    EXPECT_EQ (pins.getPin (true, 14, 0), 1.0f);
    EXPECT_EQ (pins.getVersion(), before + 4);
}
} // namespace

} // namespace pin_state_test
