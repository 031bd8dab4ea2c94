/*
 * Tests the saved-state round trip through OrvoProcessor: the byte layout and XML formatting of a
 * save, and exact read-back of every number. They also cover refusal of foreign blocks, the
 * messages a restore prints to stderr, and the rules for missing or non-finite values. The rest
 * covers the project seed, view fields, pins, gesture, MIDI mappings, effect order and preset
 * selection. Most tests save a processor, edit the parsed XML or raw bytes, wrap the result with
 * blockOf and restore it, then compare saves, parameter bits or stderr text. moveEverything
 * supplies a state far from the defaults, and captureRestore lets silence be asserted as an empty
 * string. Two tests race restores against saves, mapping edits or rendering on other threads.
 */
#include <gtest/gtest.h>

#include "params/ExactValues.h"
#include "state/SavedStateRig.h"
#include "state/StateBlock.h"

#include <thread>

namespace saved_state_test
{

using namespace staterig;

namespace
{
/** The editor's view fields a saved state carries. */
struct View
{
    float scale;
    int matrixPage;
    bool matrixEditB;
    int lowerTab;
    bool perform;
};
// movedView differs from defaultView in every field, so expectView against either shows which one
// a restore left behind.
constexpr View movedView { 1.25f, 2, true, 4, true };
constexpr View defaultView { 1.0f, 0, false, 1, false };

void expectView (const OrvoProcessor& processor, const View& view)
{
    // Exact float equality: the scale must read back with the very value that was written.
    EXPECT_EQ (processor.view.scale.load(), view.scale);
    EXPECT_EQ (processor.view.matrixPage.load(), view.matrixPage);
    EXPECT_EQ (processor.view.matrixEditB.load(), view.matrixEditB);
    EXPECT_EQ (processor.view.lowerTab.load(), view.lowerTab);
    EXPECT_EQ (processor.view.perform.load(), view.perform);
}

/** A processor moved away from every default: random legal parameter values,
    pins in both sets, a recorded gesture and every view field changed. */
void moveEverything (OrvoProcessor& processor, int seed)
{
    // The seed fixes every random choice below, so a failure repeats with the same state.
    juce::Random random (seed);
    processor.presets.loadPreset (3);
    processor.fxChain.orderFromString ("rv,dl,fl,ch,tr,ht");
    // Each ranged parameter gets a random 0..1 value through the host path, so its raw and 0..1
    // values move together.
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            ranged->setValueNotifyingHost (random.nextFloat());

    const auto& layout = processor.pins.getLayout();
    int set = 0;
    // Sources step by 3 and destinations by 7, skipping blocked pairs, until 12 pins are set.
    // Even-numbered pins go to the set chosen by false and odd ones to the other, with depths in
    // [-1, 1).
    for (int s = 0; s < layout.numSources() && set < 12; s += 3)
        for (int d = 0; d < layout.numDestinations() && set < 12; d += 7)
            if (! layout.isBlocked (s, d))
            {
                processor.pins.setPin ((set & 1) != 0, s, d, random.nextFloat() * 2.0f - 1.0f);
                ++set;
            }

    // A 300-point gesture, so the save carries motion data that later tests count.
    processor.recorder.fromValueTree (gestureTree (300));
    processor.midiLearn.restoreFrom (mappingsTree ({ { 1, 74, "brightness" }, { 3, 7, "level" } }));
    processor.view.scale = movedView.scale;
    processor.view.matrixPage = movedView.matrixPage;
    processor.view.matrixEditB = movedView.matrixEditB;
    processor.view.lowerTab = movedView.lowerTab;
    processor.view.perform = movedView.perform;
}

juce::String replaced (const juce::String& text, const juce::String& from, const juce::String& to)
{
    // Stops a debug build when the text lacks from, so no case can quietly test an unedited text.
    jassert (text.contains (from));
    return text.replace (from, to);
}

juce::String captureRestore (OrvoProcessor& processor, const juce::MemoryBlock& block)
{
    // Returns everything the restore wrote to stderr; an empty string means the restore was
    // silent.
    testing::internal::CaptureStderr();
    restore (processor, block);
    return testing::internal::GetCapturedStderr();
}
} // namespace

TEST (SavedState, BlockLayoutIsMagicLengthTextWithDeclarationAndCrlfAndAZeroByte)
{
    // A default processor's save, checked byte by byte and then as XML.
    OrvoProcessor processor;
    const auto block = saveOf (processor);
    const auto* bytes = static_cast<const std::uint8_t*> (block.getData());
    ASSERT_GT (block.getSize(), 9u);
    // The first four bytes are the default magic blockOf writes, in little-endian order.
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    // Bytes 4 to 7 are a little-endian count of text bytes, which leaves out the eight header
    // bytes and the final zero: a 5000-byte block declares 4991.
    const auto length = (std::uint32_t) bytes[4] | ((std::uint32_t) bytes[5] << 8) | ((std::uint32_t) bytes[6] << 16)
                        | ((std::uint32_t) bytes[7] << 24);
    EXPECT_EQ (length, block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = textOf (block);
    // The declaration and a blank line come before the root tag, and each PARAM sits on its own
    // line indented by two spaces.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<OrvoPL7 "));
    EXPECT_TRUE (text.contains ("\r\n  <PARAM id="));
    // Once every CRLF is removed no bare LF remains, so every line break is CRLF.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("stateVersion"), 1);
    EXPECT_EQ (xml->getStringAttribute ("uiLowerTab"), "1");
    EXPECT_EQ (xml->getStringAttribute ("uiScale"), "1.0");
    // The seed attribute is read as a 64-bit number and narrowed before comparing it with the live
    // seed.
    EXPECT_EQ ((std::uint32_t) xml->getStringAttribute ("projectSeed").getLargeIntValue(), processor.projectSeed.load());

    // One PARAM per parameter, in the parameters' own order, then the pins.
    juce::StringArray ids;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        ids.add (child->getStringAttribute ("id"));
    juce::StringArray expected;
    // The cast takes every parameter as ranged. The PARAM ids must match these in count and in
    // order.
    for (auto* p : processor.getParameters())
        expected.add (dynamic_cast<juce::RangedAudioParameter*> (p)->paramID);
    EXPECT_EQ (ids, expected);
    // MATRIX is the last child, and a processor with no recorded gesture saves no JOYSTICK_MOTION.
    EXPECT_EQ (xml->getChildElement (xml->getNumChildElements() - 1)->getTagName(), "MATRIX");
    EXPECT_EQ (xml->getChildByName ("JOYSTICK_MOTION"), nullptr);
}

TEST (SavedState, NumbersAreTheShortestTextThatReadsBackBitForBit)
{
    OrvoProcessor processor;
    moveEverything (processor, 7);
    const auto xml = juce::parseXML (textOf (saveOf (processor)));
    ASSERT_NE (xml, nullptr);

    int checked = 0;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = child->getStringAttribute ("id");
        auto* parameter = processor.parameters.getParameter (id);
        const auto value = child->getStringAttribute ("value");
        const auto host = child->getStringAttribute ("host");
        // value holds the raw value and host the 0..1 value. Reading either as a double and
        // narrowing it to float must give the same bits as the live value.
        EXPECT_EQ (bitsOf ((float) value.getDoubleValue()), bitsOf (processor.parameters.getRawParameterValue (id)->load())) << id;
        EXPECT_EQ (bitsOf ((float) host.getDoubleValue()), bitsOf (parameter->getValue())) << id;
        // A float never needs more than nine significant digits; JUCE's own
        // writer would print sixteen or seventeen.
        for (const auto& text : { value, host })
        {
            // Drops the exponent, sign and point, then the leading zeros, to count significant
            // digits: "-0.00123e-4" becomes "0.00123", then "000123", then "123", which is three
            // digits.
            const auto mantissa = text.upToFirstOccurrenceOf ("e", false, true).removeCharacters ("-.");
            EXPECT_LE (mantissa.trimCharactersAtStart ("0").length(), 9) << id << " " << text;
            // Every number needs a point or an exponent, so "2" fails where "2.0" passes.
            EXPECT_TRUE (text.containsAnyOf (".e")) << id << " " << text;
        }
        ++checked;
    }
    // One PARAM per parameter, with none left out and none extra.
    EXPECT_EQ (checked, processor.getParameters().size());
}

TEST (SavedState, SaveRestoreSaveIsByteIdenticalAndSilentInTheSameAndAFreshInstance)
{
    OrvoProcessor original;
    moveEverything (original, 1234);
    const auto first = saveOf (original);

    OrvoProcessor fresh;
    // A fresh processor restores silently and saves the same bytes; on failure the first 400
    // characters of both texts are printed for comparison.
    EXPECT_EQ (captureRestore (fresh, first), "");
    const auto second = saveOf (fresh);
    EXPECT_TRUE (second == first) << textOf (second).substring (0, 400) << "\n---\n" << textOf (first).substring (0, 400);

    // Restoring a processor's own save into it is silent too and changes nothing.
    EXPECT_EQ (captureRestore (original, first), "");
    EXPECT_TRUE (saveOf (original) == first);

    // Beyond the bytes, each part is compared directly: raw and 0..1 bits, seed, pins, the
    // 300-point gesture, effect order, preset index, name and category, and both MIDI mappings.
    EXPECT_EQ (parameterBits (fresh), parameterBits (original));
    EXPECT_EQ (fresh.projectSeed.load(), original.projectSeed.load());
    EXPECT_EQ (fresh.pins.toValueTree().isEquivalentTo (original.pins.toValueTree()), true);
    EXPECT_EQ (fresh.recorder.pointCount.load(), 300);
    EXPECT_TRUE (fresh.recorder.toValueTree().isEquivalentTo (original.recorder.toValueTree()));
    EXPECT_EQ (fresh.fxChain.orderToString(), "rv,dl,fl,ch,tr,ht");
    EXPECT_EQ (fresh.presets.getCurrentIndex(), 3);
    EXPECT_EQ (fresh.presets.getCurrentName(), original.presets.getPresetName (3));
    EXPECT_EQ (fresh.presets.getCurrentCategory(), original.presets.getPresetCategory (3));
    EXPECT_EQ (fresh.midiLearn.getMappings(), original.midiLearn.getMappings());
    EXPECT_EQ (fresh.midiLearn.getMappings().size(), 2u);
    EXPECT_EQ (fresh.midiLearn.mappedParameter (qv::MidiLearn::keyOf (3, 7)),
               original.midiLearn.mappedParameter (qv::MidiLearn::keyOf (3, 7)));
    expectView (fresh, movedView);
}

TEST (SavedState, RejectedBlocksChangeNothing)
{
    OrvoProcessor processor;
    moveEverything (processor, 99);
    const auto before = saveOf (processor);
    const auto text = textOf (before);
    // The seed-change counter must stay put as well, so a refused block does not even touch the
    // seed.
    const auto seedChanges = processor.projectSeedChanges.load();

    auto withLength = [&] (std::int32_t length)
    {
        // Copies the valid block and overwrites bytes 4 to 7 in host byte order, leaving the text
        // intact, so only the declared length is wrong.
        auto block = before;
        std::memcpy (static_cast<char*> (block.getData()) + 4, &length, 4);
        return block;
    };
    auto cutText = [&]
    {
        // The header promises the whole text, the block ends half way through it.
        juce::MemoryBlock block (before.getData(), before.getSize() / 2);
        return block;
    };

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
    };
    // "another magic" differs from the default magic by one in its lowest byte. "foreign root"
    // renames both root tags, and replaced makes sure the opening tag was there to rename.
    const Case cases[] = {
        { "empty", juce::MemoryBlock() },
        { "eight bytes", juce::MemoryBlock (before.getData(), 8) },
        { "another magic", blockOf (text, 0x21324357) },
        { "length 0", withLength (0) },
        { "negative length", withLength (-5) },
        { "length past the block, text cut", cutText() },
        { "not XML", blockOf ("this is not a document") },
        { "foreign root", blockOf (replaced (text, "<OrvoPL7 ", "<OrvoPL8 ").replace ("</OrvoPL7>", "</OrvoPL8>")) },
    };

    // One processor meets every case in turn. Each must be refused without a word, so its save
    // stays equal to before throughout.
    for (const auto& c : cases)
    {
        testing::internal::CaptureStderr();
        processor.setStateInformation (c.block.getData(), (int) c.block.getSize());
        EXPECT_EQ (testing::internal::GetCapturedStderr(), "") << c.name;
        EXPECT_TRUE (saveOf (processor) == before) << c.name;
        EXPECT_EQ (processor.projectSeedChanges.load(), seedChanges) << c.name;
    }
}

TEST (SavedState, RootTagInOtherLetterCaseIsTakenAndSavedBackUnderItsOwnName)
{
    OrvoProcessor source;
    moveEverything (source, 5);
    const auto text = textOf (saveOf (source));

    OrvoProcessor processor;
    // Both root tags are lowercased; every parameter must still arrive with the source's exact
    // bits.
    restore (processor, blockOf (text.replace ("<OrvoPL7 ", "<orvopl7 ").replace ("</OrvoPL7>", "</orvopl7>")));
    EXPECT_EQ (parameterBits (processor), parameterBits (source));
    // The state tree keeps the canonical type, and the next save writes the root under that name.
    EXPECT_TRUE (processor.parameters.state.hasType ("OrvoPL7"));
    EXPECT_TRUE (textOf (saveOf (processor)).contains ("<OrvoPL7 "));
}

TEST (SavedState, TheTwoValueChecksAndAnUnknownIdSayExactlyWhatWentWrong)
{
    OrvoProcessor source;
    const auto text = textOf (saveOf (source));
    auto* level = source.parameters.getParameter ("level");
    // The real value at 0..1 = 0.5; the expected message below shows it as -27 for level.
    const auto halfWay = level->convertFrom0to1 (0.5f);

    struct Case
    {
        const char* name;
        const char* id;
        juce::String value, host; // an empty host leaves none
        juce::String expected;
    };
    // "host disagrees" saves halfWay as the value and 0.25 as the 0..1 value. unison at 2.25 reads
    // 2, and level at 20 reads 6. Numbers print with nine decimals.
    const Case cases[] = {
        { "host disagrees", "level", juce::String (halfWay), "0.25",
          "Quorvane: a saved 0..1 value of level (0.250000000) disagrees with its real value (-27.000000000); "
          "the real value is used\n" },
        { "value the parameter cannot hold", "unison", "2.25", "",
          "Quorvane: a saved value of unison (2.250000000) is one the parameter cannot hold; it reads 2.000000000\n" },
        { "out of range", "level", "20", "",
          "Quorvane: a saved value of level (20.000000000) is one the parameter cannot hold; it reads 6.000000000\n" },
        { "unknown id", "nosuchthing", "1", "0.5",
          "Quorvane: a saved value of nosuchthing names no parameter; it is ignored\n" },
    };

    // Reparses the text and edits the PARAM with the case's id, adding a new PARAM when none has
    // it (the unknown-id case). It sets the value and drops any host unless the case supplies one.
    auto blockWith = [&] (const Case& c)
    {
        const auto xml = juce::parseXML (text);
        auto* child = xml->getChildByAttribute ("id", c.id);
        if (child == nullptr)
            child = xml->createNewChildElement ("PARAM");
        child->setAttribute ("id", c.id);
        child->setAttribute ("value", c.value);
        child->removeAttribute ("host");
        if (c.host.isNotEmpty())
            child->setAttribute ("host", c.host);
        return blockOf (xml->toString());
    };

    for (const auto& c : cases)
    {
        OrvoProcessor processor;
        // A fresh processor per case. The stderr text must match exactly, trailing newline
        // included, so each case prints one message and nothing else.
        EXPECT_EQ (captureRestore (processor, blockWith (c)), c.expected) << c.name;
    }

    // The disagreeing 0..1 value loses: the real value is written exactly.
    OrvoProcessor processor;
    restore (processor, blockWith (cases[0]));
    // The real value is written exactly, and the 0..1 value is exactly 0.5, not the saved 0.25.
    EXPECT_EQ (processor.parameters.getRawParameterValue ("level")->load(), halfWay);
    EXPECT_EQ (processor.parameters.getParameter ("level")->getValue(), 0.5f);

    // A value the parameter cannot hold leaves the value its 0..1 value gives.
    restore (processor, blockWith (cases[1]));
    EXPECT_EQ (processor.parameters.getRawParameterValue ("unison")->load(), 2.0f);
}

TEST (SavedState, AnIdNamedTwiceShowsTheHostTheValueThatPlays)
{
    // The later value plays; whether its 0..1 value agrees or not, the host
    // is shown that value, and the save reopens as it played.
    for (const auto* host : { "", "0.5", "0.000001" })
    {
        OrvoProcessor source;
        const auto xml = juce::parseXML (textOf (saveOf (source)));
        auto* first = xml->getChildByAttribute ("id", "level");
        ASSERT_NE (first, nullptr);
        // The first level entry gets -7 and no 0..1 value; the second, added after it, gets -20.
        first->setAttribute ("value", "-7.0");
        first->removeAttribute ("host");
        auto* second = xml->createNewChildElement ("PARAM");
        second->setAttribute ("id", "level");
        second->setAttribute ("value", "-20.0");
        // A non-empty host string adds a 0..1 value; the empty one leaves the second entry without
        // one.
        if (*host != 0)
            second->setAttribute ("host", host);

        OrvoProcessor processor;
        restore (processor, blockOf (xml->toString()));
        auto* level = processor.parameters.getParameter ("level");
        EXPECT_EQ (processor.parameters.getRawParameterValue ("level")->load(), -20.0f) << host;
        // Converting the 0..1 value back to a real value may round, so a float tolerance is used
        // here.
        EXPECT_FLOAT_EQ (level->convertFrom0to1 (level->getValue()), -20.0f) << host;

        OrvoProcessor reopened;
        // A processor restored from the first one's save must match it in both the raw value and
        // the 0..1 value.
        restore (reopened, saveOf (processor));
        EXPECT_EQ (reopened.parameters.getRawParameterValue ("level")->load(), -20.0f) << host;
        EXPECT_EQ (reopened.parameters.getParameter ("level")->getValue(), level->getValue()) << host;
    }
}

TEST (SavedState, AnUnknownIdIsReportedOnceAndNotKeptInTheState)
{
    OrvoProcessor source;
    const auto text = textOf (saveOf (source));
    OrvoProcessor processor;
    // The same unknown id twice yields a single message.
    const auto twice = "<PARAM id=\"ghost\" value=\"1\"/><PARAM id=\"ghost\" value=\"2\"/>";
    EXPECT_EQ (captureRestore (processor, blockOf (text.replace ("</OrvoPL7>", juce::String (twice) + "</OrvoPL7>"))),
               "Quorvane: a saved value of ghost names no parameter; it is ignored\n");

    const auto saved = saveOf (processor);
    // The unknown id is left out of the next save, and restoring that save prints nothing.
    EXPECT_FALSE (textOf (saved).contains ("ghost"));
    EXPECT_EQ (captureRestore (processor, saved), "");
}

TEST (SavedState, AMissingParameterReturnsExactlyToItsDefault)
{
    OrvoProcessor source;
    const auto text = textOf (saveOf (source));
    const auto xml = juce::parseXML (text);
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        if (child->getStringAttribute ("id") == "level" || child->getStringAttribute ("id") == "unison")
            child->setAttribute ("value", "-5.5");
    // level loses its whole element, while unison keeps its element but loses its value attribute.
    xml->removeChildElement (xml->getChildByAttribute ("id", "level"), true);
    xml->getChildByAttribute ("id", "unison")->removeAttribute ("value");

    OrvoProcessor processor;
    // Both are moved to 0.9 first, so a restore that just left them alone would fail the checks
    // below.
    processor.parameters.getParameter ("level")->setValueNotifyingHost (0.9f);
    processor.parameters.getParameter ("unison")->setValueNotifyingHost (0.9f);
    // A missing value is not reported: the restore must be silent.
    EXPECT_EQ (captureRestore (processor, blockOf (xml->toString())), "");

    for (const auto* id : { "level", "unison" })
    {
        auto* parameter = processor.parameters.getParameter (id);
        // The raw value must equal defaultRealValue bit for bit, and the 0..1 value must equal the
        // parameter's default.
        EXPECT_EQ (bitsOf (processor.parameters.getRawParameterValue (id)->load()),
                   bitsOf (qv::params::defaultRealValue (*parameter))) << id;
        EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue()) << id;
    }
}

TEST (SavedState, ValuesThatAreNotFiniteCountAsMissing)
{
    OrvoProcessor source;
    const auto text = textOf (saveOf (source));
    auto* level = source.parameters.getParameter ("level");
    const auto quarter = level->convertFrom0to1 (0.25f);

    auto withLevel = [&] (const juce::String& value, const juce::String& host)
    {
        const auto xml = juce::parseXML (text);
        auto* child = xml->getChildByAttribute ("id", "level");
        child->setAttribute ("value", value);
        child->setAttribute ("host", host);
        // Every block built here also carries a NaN uiScale and an infinite projectSeed.
        xml->setAttribute ("uiScale", "nan");
        xml->setAttribute ("projectSeed", "inf");
        return blockOf (xml->toString());
    };

    {
        // A NaN real value: the parameter takes its default, exactly.
        OrvoProcessor processor;
        processor.parameters.getParameter ("level")->setValueNotifyingHost (0.9f);
        // The scale starts at 1.3, so a reset to 1.0 shows the NaN was treated as missing.
        processor.view.scale = 1.3f;
        const auto block = withLevel ("nan", "0.25");
        const auto said = captureRestore (processor, block);
        EXPECT_TRUE (said.contains ("Quorvane: a saved value of level (nan) is not a finite number")) << said;
        EXPECT_EQ (bitsOf (processor.parameters.getRawParameterValue ("level")->load()),
                   bitsOf (qv::params::defaultRealValue (*level)));
        EXPECT_EQ (processor.view.scale.load(), 1.0f);
        // A non-finite seed is treated like a missing one: the seed becomes the FNV-1a hash of the
        // whole block, raised to 1 if it is 0.
        EXPECT_EQ (processor.projectSeed.load(), std::max (1u, qv::stateblock::fnv1a (block.getData(), block.getSize())));
        // Counts newlines: exactly three messages are printed for this block.
        EXPECT_EQ (said.length() - said.removeCharacters ("\n").length(), 3) << said;
    }
    {
        // An infinite 0..1 value: only the real value counts, with no disagreement.
        OrvoProcessor processor;
        // A finite real value with an infinite 0..1 value: the real value is kept as written and
        // no disagreement is reported.
        const auto said = captureRestore (processor, withLevel (juce::String (quarter), "-inf"));
        EXPECT_FALSE (said.contains ("disagrees")) << said;
        EXPECT_EQ (processor.parameters.getRawParameterValue ("level")->load(), quarter);
    }
}

TEST (SavedState, ProjectSeedRules)
{
    OrvoProcessor source;
    const auto text = textOf (saveOf (source));
    const auto xml = juce::parseXML (text);

    auto seedAfter = [] (const juce::MemoryBlock& block)
    {
        OrvoProcessor processor;
        restore (processor, block);
        return processor.projectSeed.load();
    };
    // withSeed edits the shared xml, so each call starts from the previous call's edit.
    auto withSeed = [&] (const juce::String& seed)
    {
        xml->setAttribute ("projectSeed", seed);
        return blockOf (xml->toString());
    };

    EXPECT_EQ (seedAfter (withSeed ("123456789")), 123456789u);
    EXPECT_EQ (seedAfter (withSeed ("4294967295")), 4294967295u);
    // A seed of 0 becomes 1, because the seed is never below 1; a seed of 1 is kept.
    EXPECT_EQ (seedAfter (withSeed ("0")), 1u);
    EXPECT_EQ (seedAfter (withSeed ("1")), 1u);

    xml->removeAttribute ("projectSeed");
    const auto withoutSeed = blockOf (xml->toString());
    // FNV-1a, 32-bit, with offset basis 2166136261 and prime 16777619, over every byte of the
    // block, header and trailing zero included.
    std::uint32_t hash = 2166136261u;
    for (size_t i = 0; i < withoutSeed.getSize(); ++i)
        hash = (hash ^ static_cast<const std::uint8_t*> (withoutSeed.getData())[i]) * 16777619u;
    EXPECT_EQ (seedAfter (withoutSeed), std::max (hash, 1u));
    // Restoring the same block twice gives the same seed, so the seed depends only on the bytes.
    EXPECT_EQ (seedAfter (withoutSeed), seedAfter (withoutSeed));

    // Any one changed byte changes the hash.
    auto changed = withoutSeed;
    // Flips the lowest bit of the middle byte.
    static_cast<char*> (changed.getData())[withoutSeed.getSize() / 2] ^= 0x01;
    EXPECT_NE (qv::stateblock::fnv1a (changed.getData(), changed.getSize()), hash);

    // With no bytes the loop never runs, so the result is the offset basis itself, 2166136261.
    EXPECT_EQ (qv::stateblock::fnv1a ("", 0), 0x811C9DC5u);
    EXPECT_EQ (qv::stateblock::fnv1a ("a", 1), 0xE40C292Cu);
}

TEST (SavedState, TheRestoredSeedReachesTheVoices)
{
    OrvoProcessor source;
    auto xml = juce::parseXML (textOf (saveOf (source)));
    xml->setAttribute ("projectSeed", "987654321");
    const auto seeded = blockOf (xml->toString());
    xml->setAttribute ("projectSeed", "987654322");
    const auto otherSeed = blockOf (xml->toString());

    OrvoProcessor a, b;
    // Two default processors already start with different seeds and play different audio.
    ASSERT_NE (a.projectSeed.load(), b.projectSeed.load());
    EXPECT_FALSE (sameAudio (renderNote (a), renderNote (b)));

    OrvoProcessor c, d;
    restore (c, seeded);
    restore (d, seeded);
    const auto heard = renderNote (c);
    // The peak must exceed 0.01, so the match below is not just two silent buffers agreeing.
    EXPECT_GT (heard.getMagnitude (0, heard.getNumSamples()), 0.01f);
    EXPECT_TRUE (sameAudio (heard, renderNote (d)));

    // A restore while the instrument is already running reaches it too (its
    // note counter has moved on, so it is compared with one that played as much).
    OrvoProcessor e, f, g;
    for (auto* p : { &e, &f, &g })
        renderNote (*p);
    restore (e, seeded);
    restore (f, seeded);
    restore (g, otherSeed);
    const auto running = renderNote (e);
    EXPECT_TRUE (sameAudio (running, renderNote (f)));
    // g differs from e and f only in its seed, so e and f matching while g differs shows the seed
    // reached the voices.
    EXPECT_FALSE (sameAudio (running, renderNote (g)));
}

TEST (SavedState, ViewFieldsAreClampedAndTheScaleIsStoredAsRead)
{
    OrvoProcessor source;
    const auto xml = juce::parseXML (textOf (saveOf (source)));

    struct Case
    {
        const char* attribute;
        const char* text;
        int page, tab;
        float scale;
    };
    // Page 7 reads 3 and -2 reads 0; tab 9 reads 4 and -1 reads 0; scale 3.5 is kept and inf gives
    // 1.0. The fields a case does not edit keep their defaults of 0, 1 and 1.0.
    const Case cases[] = {
        { "uiMatrixPage", "7", 3, 1, 1.0f },
        { "uiMatrixPage", "-2", 0, 1, 1.0f },
        { "uiLowerTab", "9", 0, 4, 1.0f },
        { "uiLowerTab", "-1", 0, 0, 1.0f },
        { "uiScale", "3.5", 0, 1, 3.5f },
        { "uiScale", "inf", 0, 1, 1.0f },
    };
    for (const auto& c : cases)
    {
        // A copy per case keeps one case's edit out of the next.
        auto copy = std::make_unique<juce::XmlElement> (*xml);
        copy->setAttribute (c.attribute, c.text);
        OrvoProcessor processor;
        // The scale starts at 0.8, so reading 1.0 shows the restore set it rather than leaving it
        // alone.
        processor.view.scale = 0.8f;
        restore (processor, blockOf (copy->toString()));
        EXPECT_EQ (processor.view.matrixPage.load(), c.page) << c.attribute << c.text;
        EXPECT_EQ (processor.view.lowerTab.load(), c.tab) << c.attribute << c.text;
        EXPECT_EQ (processor.view.scale.load(), c.scale) << c.attribute << c.text;
    }

    // Missing fields take their defaults.
    for (const auto* name : { "uiScale", "uiMatrixPage", "uiMatrixEditB", "uiLowerTab", "uiPerform" })
        xml->removeAttribute (name);
    OrvoProcessor processor;
    // A processor moved off every default, so each view field must actively come back to its
    // default.
    moveEverything (processor, 3);
    restore (processor, blockOf (xml->toString()));
    expectView (processor, defaultView);
}

TEST (SavedState, PinsAndGestureComeBackOrReturnToTheirDefaults)
{
    OrvoProcessor source;
    moveEverything (source, 11);
    const auto xml = juce::parseXML (textOf (saveOf (source)));

    OrvoProcessor processor;
    restore (processor, blockOf (xml->toString()));
    EXPECT_TRUE (processor.pins.toValueTree().isEquivalentTo (source.pins.toValueTree()));
    EXPECT_EQ (processor.recorder.pointCount.load(), 300);
    // The recorder's command reads 1 after restoring a gesture saved as playing.
    EXPECT_EQ (processor.recorder.command.load(), 1);

    // With both elements deleted and the block restored into the same processor, the pins return
    // to a fresh processor's and the gesture drops to zero points. Absence means default here,
    // unlike the MIDI mappings below.
    xml->deleteAllChildElementsWithTagName ("MATRIX");
    xml->deleteAllChildElementsWithTagName ("JOYSTICK_MOTION");
    restore (processor, blockOf (xml->toString()));
    OrvoProcessor fresh;
    EXPECT_TRUE (processor.pins.toValueTree().isEquivalentTo (fresh.pins.toValueTree()));
    EXPECT_EQ (processor.recorder.pointCount.load(), 0);
}

TEST (SavedState, ABlockWithoutMappingsKeepsTheCurrentOnesAndABlockWithThemReplacesThem)
{
    OrvoProcessor source;
    source.midiLearn.restoreFrom (mappingsTree ({ { 2, 1, "decay" } }));
    const auto xml = juce::parseXML (textOf (saveOf (source)));
    ASSERT_NE (xml->getChildByName ("MIDI_MAPPINGS"), nullptr);
    const auto withMappings = blockOf (xml->toString());
    xml->deleteAllChildElementsWithTagName ("MIDI_MAPPINGS");
    const auto withoutMappings = blockOf (xml->toString());

    OrvoProcessor processor;
    processor.midiLearn.restoreFrom (mappingsTree ({ { 1, 74, "brightness" }, { 3, 7, "level" } }));
    const auto held = processor.midiLearn.getMappings();

    // A block with no MIDI_MAPPINGS keeps both current mappings, (3, 7) included.
    restore (processor, withoutMappings);
    EXPECT_EQ (processor.midiLearn.getMappings(), held);
    EXPECT_GE (processor.midiLearn.mappedParameter (qv::MidiLearn::keyOf (3, 7)), 0);
    // ... and they are in the state again, so the next save carries them.
    const auto saved = juce::parseXML (textOf (saveOf (processor)));
    ASSERT_NE (saved->getChildByName ("MIDI_MAPPINGS"), nullptr);
    // The kept mappings are written back, so the next save holds both entries.
    EXPECT_EQ (saved->getChildByName ("MIDI_MAPPINGS")->getNumChildElements(), 2);

    restore (processor, withMappings);
    ASSERT_EQ (processor.midiLearn.getMappings().size(), 1u);
    EXPECT_EQ (processor.midiLearn.getMappings()[0].param, "decay");
    // A block with mappings replaces the current ones wholesale, so the old (3, 7) mapping is gone
    // and reads -1.
    EXPECT_EQ (processor.midiLearn.mappedParameter (qv::MidiLearn::keyOf (3, 7)), -1);
}

TEST (SavedState, SavesAndRestoresOnOtherThreadsNeverMeetAHalfChangedMapping)
{
    OrvoProcessor source;
    source.midiLearn.restoreFrom (mappingsTree ({ { 1, 1, "decay" }, { 1, 2, "level" } }));
    const auto block = saveOf (source);

    OrvoProcessor processor;
    std::atomic<bool> done { false };
    std::atomic<int> badSaves { 0 };

    // The learn timer's side: mappings rewritten over and over on the "message thread".
    std::thread learner ([&]
    {
        // Rewrites a one-entry mapping until done, with the channel cycling through 1 to 16 and
        // the controller through 0 to 127.
        for (int i = 0; ! done.load(); ++i)
            processor.midiLearn.restoreFrom (mappingsTree ({ { 1 + i % 16, i % 128, "brightness" } }));
    });
    std::thread saver ([&]
    {
        while (! done.load())
        {
            const auto xml = juce::parseXML (textOf (saveOf (processor)));
            // Counts any save that fails to parse or lacks MIDI_MAPPINGS.
            if (xml == nullptr || xml->getChildByName ("MIDI_MAPPINGS") == nullptr)
                ++badSaves;
        }
    });

    // Sixty restores on this thread race against both threads. done stops their loops, and both
    // are joined before the checks.
    for (int i = 0; i < 60; ++i)
        restore (processor, block);
    done = true;
    learner.join();
    saver.join();

    EXPECT_EQ (badSaves.load(), 0);
    EXPECT_TRUE (everyParameterFinite (processor));
}

TEST (SavedState, ARestoreWhileRenderingHandsItsSeedToTheVoicesWithoutARace)
{
    OrvoProcessor source;
    moveEverything (source, 77);
    auto xml = juce::parseXML (textOf (saveOf (source)));
    xml->setAttribute ("projectSeed", "1111");
    const auto first = blockOf (xml->toString());
    xml->setAttribute ("projectSeed", "2222");
    const auto second = blockOf (xml->toString());

    OrvoProcessor processor;
    processor.prepareToPlay (48000.0, 128);
    std::atomic<bool> done { false };
    std::atomic<bool> finite { true };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        // Runs until done is set, but always for at least 20 blocks, even when the restores finish
        // first.
        for (int block = 0; ! done.load() || block < 20; ++block)
        {
            buffer.clear();
            juce::MidiBuffer midi;
            // A note-on lands at sample 3 every fourth block, on pitches 48 to 71, with
            // all-notes-off two blocks later, so voices start and stop while the seed changes
            // under them.
            if (block % 4 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + block % 24, 1.0f), 3);
            if (block % 4 == 2)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
            processor.processBlock (buffer, midi);
            if (! allFinite (buffer))
                finite = false;
        }
    });

    // The restores alternate between the two blocks; the last, i = 19, is second, so the final
    // seed must be 2222.
    for (int i = 0; i < 20; ++i)
        restore (processor, i % 2 == 0 ? first : second);
    done = true;
    audio.join();

    EXPECT_TRUE (finite.load());
    EXPECT_EQ (processor.projectSeed.load(), 2222u);
}

TEST (SavedState, TheEffectOrderComesBackAndAnOrderThatIsNoneLeavesItAlone)
{
    OrvoProcessor source;
    source.fxChain.orderFromString ("ch,ht,tr,fl,rv,dl");
    const auto xml = juce::parseXML (textOf (saveOf (source)));
    EXPECT_EQ (xml->getStringAttribute ("fxOrder"), "ch,ht,tr,fl,rv,dl");

    OrvoProcessor processor;
    restore (processor, blockOf (xml->toString()));
    EXPECT_EQ (processor.fxChain.orderToString(), "ch,ht,tr,fl,rv,dl");

    // An order of five names, one with a repeat, one in upper case and an empty one are each
    // ignored, leaving the restored order in place.
    for (const auto* text : { "ch,ht,tr,fl,rv", "ch,ch,tr,fl,rv,dl", "CH,ht,tr,fl,rv,dl", "" })
    {
        xml->setAttribute ("fxOrder", text);
        restore (processor, blockOf (xml->toString()));
        EXPECT_EQ (processor.fxChain.orderToString(), "ch,ht,tr,fl,rv,dl") << text;
    }
    // A block with no fxOrder leaves the current order as well.
    xml->removeAttribute ("fxOrder");
    restore (processor, blockOf (xml->toString()));
    EXPECT_EQ (processor.fxChain.orderToString(), "ch,ht,tr,fl,rv,dl");
}

TEST (SavedState, TheSavedPresetNameSelectsTheFirstPresetOfThatNameAndFailedIdsAreKept)
{
    OrvoProcessor source;
    const auto xml = juce::parseXML (textOf (saveOf (source)));
    const auto factoryName = source.presets.getPresetName (5);

    // A user preset of the same name as a factory preset, and one of its own.
    OrvoProcessor processor;
    // Adds two user presets to the processor's user folder: one named like factory preset 5, and
    // one of its own.
    auto folder = processor.presets.getUserPresetFolder();
    ASSERT_TRUE (folder.createDirectory());
    const juce::String file = "<OrvoPreset version=\"1\" category=\"pads\"/>";
    ASSERT_TRUE (folder.getChildFile (factoryName + ".orvo").replaceWithText (file));
    ASSERT_TRUE (folder.getChildFile ("Zz Mine.orvo").replaceWithText (file));
    processor.presets.refreshUserPresets();
    // The ASSERT confirms that "Zz Mine" sits at the factory count plus one before the cases rely
    // on it.
    const int userIndex = processor.presets.getNumFactoryPresets() + 1;
    ASSERT_EQ (processor.presets.getPresetName (userIndex), "Zz Mine");

    struct Case
    {
        juce::String name;
        int index;
        juce::String category;
    };
    // A factory name picks factory preset 5 over the user preset of the same name. "Zz Mine" picks
    // the user preset, with the category "pads" from its file. Matching is case-sensitive. With no
    // match the index is -1 and the category empty, yet the current name is still the saved one.
    const Case cases[] = {
        { factoryName, 5, source.presets.getPresetCategory (5) },
        { "Zz Mine", userIndex, "pads" },
        { "zz mine", -1, "" },
        { "Nothing Like It", -1, "" },
    };
    for (const auto& c : cases)
    {
        xml->setAttribute ("presetName", c.name);
        restore (processor, blockOf (xml->toString()));
        EXPECT_EQ (processor.presets.getCurrentName(), c.name);
        EXPECT_EQ (processor.presets.getCurrentIndex(), c.index) << c.name;
        EXPECT_EQ (processor.presets.getCurrentCategory(), c.category) << c.name;
    }

    // Without a saved name the name stays, and so does its preset.
    xml->removeAttribute ("presetName");
    // With no saved name, a preset loaded beforehand stays selected.
    processor.presets.loadPreset (2);
    restore (processor, blockOf (xml->toString()));
    EXPECT_EQ (processor.presets.getCurrentIndex(), 2);

    // The ids that failed a check replace the manager's problem ids.
    xml->getChildByAttribute ("id", "level")->setAttribute ("value", "20");
    // level at 20 fails the range check and unison's 0.99 fails the agreement check, so both
    // become problem ids.
    xml->getChildByAttribute ("id", "unison")->setAttribute ("host", "0.99");
    testing::internal::CaptureStderr();
    restore (processor, blockOf (xml->toString()));
    testing::internal::GetCapturedStderr();
    // In order of first failure, which is the document's order here.
    EXPECT_EQ (processor.presets.getProblemIds(), juce::StringArray ({ "level", "unison" }));
    // Restoring a clean save clears the problem ids.
    restore (processor, saveOf (source));
    EXPECT_TRUE (processor.presets.getProblemIds().isEmpty());
}

} // namespace saved_state_test
