#include <gtest/gtest.h>

#include "state/SavedStateRig.h"
#include "state/XmlReading.h"

#include <set>

namespace save_within_reader_limits_test
{

/*  What the instrument saves, it reads back: a state just inside each of the
    reader's limits is restored, saved and reopened with every setting as it
    played. The save adds names of its own (the view fields, the 0..1
    values, ...) to a state that lacked them; a state at the reader's limit
    of different names came out past it, and the reopen refused the
    instrument's own save, every setting lost. */

namespace
{
using namespace staterig;

/** Everything a restore sets, as bits. */
struct Settings
{
    std::vector<std::uint32_t> parameters;
    std::vector<float> pinsA, pinsB;
    std::vector<qv::MidiLearn::Mapping> mappings;
    std::vector<std::uint32_t> gesture;
    juce::String order;
    std::uint32_t seed = 0;

    explicit Settings (OrvoProcessor& p)
        : parameters (parameterBits (p)), mappings (p.midiLearn.getMappings()), order (p.fxChain.orderToString()),
          seed (p.projectSeed.load())
    {
        for (int c = 0; c < p.pins.getLayout().numCells(); ++c)
        {
            pinsA.push_back (p.pins.getPinA (c));
            pinsB.push_back (p.pins.getPinB (c));
        }
        const juce::SpinLock::ScopedLockType hold (p.recorder.lock);
        for (int i = 0; i < p.recorder.pointCount.load(); ++i)
            for (auto v : { p.recorder.points[(size_t) i].t, p.recorder.points[(size_t) i].x, p.recorder.points[(size_t) i].y })
                gesture.push_back (bitsOf (v));
    }

    bool operator== (const Settings& o) const
    {
        return parameters == o.parameters && pinsA == o.pinsA && pinsB == o.pinsB && mappings == o.mappings
               && gesture == o.gesture && order == o.order && seed == o.seed;
    }
};

/** A state with a mapping, pins in both sets and a gesture, lacking the
    names the save adds back: the view fields and the 0..1 values. */
std::unique_ptr<juce::XmlElement> playedState()
{
    OrvoProcessor source;
    source.presets.loadPreset (5);
    const auto& layout = source.pins.getLayout();
    source.pins.setPin (false, layout.findSource ("vel"), layout.findDestination ("exclevel"), 0.5f);
    source.pins.setPin (true, layout.findSource ("env1"), layout.findDestination ("f1cutoff"), -0.75f);
    source.recorder.fromValueTree (gestureTree (60));
    auto xml = juce::parseXML (textOf (saveOf (source)));
    xml->deleteAllChildElementsWithTagName ("MIDI_MAPPINGS");
    xml->addChildElement (mappingsTree ({ { 1, 7, "level" }, { 3, 74, "f1cutoff" } }).createXml().release());
    for (const auto* name : { "stateVersion", "uiScale", "uiMatrixPage", "uiMatrixEditB", "uiLowerTab", "uiPerform" })
        xml->removeAttribute (name);
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        child->removeAttribute ("host");
    return xml;
}

/** The different names of a document's elements and attributes. */
void collectNames (const juce::XmlElement& e, std::set<juce::String>& names)
{
    names.insert (e.getTagName());
    for (int i = 0; i < e.getNumAttributes(); ++i)
        names.insert (e.getAttributeName (i));
    for (auto* child : e.getChildIterator())
        collectNames (*child, names);
}

int namesOf (const juce::XmlElement& e)
{
    std::set<juce::String> names;
    collectNames (e, names);
    return (int) names.size();
}

/** The state with unknown root attributes up to n different names in all. */
juce::String withNames (int n)
{
    auto xml = playedState();
    for (int i = 0, missing = n - namesOf (*xml); i < missing; ++i)
        xml->setAttribute ("future" + juce::String (i), i);
    return xml->toString();
}

/** The state with an unknown element holding a chain of elements that hold
    others n deep in all (the root is 1), an empty one at its end. */
juce::String withNesting (int n)
{
    auto xml = playedState();
    auto* parent = xml->createNewChildElement ("FUTURE");
    for (int depth = 3; depth <= n + 1; ++depth)
        parent = parent->createNewChildElement ("FUTURE");
    return xml->toString();
}

/** The state with an unknown root attribute making it n bytes of UTF-8 long. */
juce::String withBytes (size_t n)
{
    auto xml = playedState();
    xml->setAttribute ("future", "");
    const auto size = (size_t) xml->toString().getNumBytesAsUTF8();
    xml->setAttribute ("future", juce::String::repeatedString ("a", (int) (n - size)));
    return xml->toString();
}

struct Case
{
    const char* name;
    juce::String inside, past; // just inside the limit, and one step past it
};
} // namespace

TEST (SaveWithinReaderLimits, AStateJustInsideEachLimitSavesAndReopensAsItPlayed)
{
    const Case cases[] = {
        { "different names", withNames (qv::xmlreading::maxDistinctNames), withNames (qv::xmlreading::maxDistinctNames + 1) },
        { "nesting", withNesting (qv::xmlreading::maxNesting), withNesting (qv::xmlreading::maxNesting + 1) },
        { "bytes", withBytes (qv::xmlreading::maxDocumentBytes), withBytes (qv::xmlreading::maxDocumentBytes + 1) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The documents stand where they should: the reader takes one, not the other.
        ASSERT_NE (qv::xmlreading::parse (c.inside.toRawUTF8(), c.inside.getNumBytesAsUTF8()), nullptr);
        ASSERT_EQ (qv::xmlreading::parse (c.past.toRawUTF8(), c.past.getNumBytesAsUTF8()), nullptr);

        OrvoProcessor player, reopened;
        testing::internal::CaptureStderr();
        restore (player, blockOf (c.inside));
        const auto restoreSaid = testing::internal::GetCapturedStderr();
        ASSERT_EQ (restoreSaid, "");
        const Settings played (player);
        ASSERT_EQ (played.mappings.size(), 2u);
        ASSERT_EQ (played.gesture.size(), 180u);

        testing::internal::CaptureStderr();
        const auto saved = saveOf (player);
        const auto saveSaid = testing::internal::GetCapturedStderr();
        EXPECT_LE (std::count (saveSaid.begin(), saveSaid.end(), '\n'), 1) << saveSaid;

        testing::internal::CaptureStderr();
        restore (reopened, saved);
        const auto reopenSaid = testing::internal::GetCapturedStderr();
        EXPECT_EQ (reopenSaid, "");
        EXPECT_TRUE (Settings (reopened) == played);
        EXPECT_TRUE (saveOf (reopened) == saved);
    }
}

TEST (SaveWithinReaderLimits, UnknownContentThatFitsIsKeptAndTheRestLeftOutWithOneLine)
{
    // Within every limit after the save's own names, unknown content stays.
    OrvoProcessor keeper;
    restore (keeper, blockOf (withNames (qv::xmlreading::maxDistinctNames - 40)));
    EXPECT_TRUE (textOf (saveOf (keeper)).contains (" future0=\"0\""));

    OrvoProcessor player;
    restore (player, blockOf (withNames (qv::xmlreading::maxDistinctNames)));
    testing::internal::CaptureStderr();
    const auto text = textOf (saveOf (player));
    EXPECT_EQ (testing::internal::GetCapturedStderr(),
               "Quorvane: what this version does not know of the state was left out of the save: with it the state would "
               "not read back: it uses more than 1024 different names for its elements and attributes\n");
    EXPECT_FALSE (text.contains ("future"));
    EXPECT_EQ (qv::xmlreading::checkShape (text), qv::xmlreading::Shape::fine);
}

} // namespace save_within_reader_limits_test
