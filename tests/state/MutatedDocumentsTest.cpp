#include <gtest/gtest.h>

#include "state/SavedStateRig.h"
#include "state/midi/MidiLearnRig.h"
#include "state/presets/PresetRig.h"
#include "state/presets/UserPresetFile.h"
#include "support/WithinBound.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <iterator>
#include <string>

namespace mutated_documents_test
{

/*  Damaged copies of the instrument's own documents (every factory preset
    as a user preset file, a saved state with pins, a gesture and mappings,
    and a mappings file), made by a fixed sequence of random edits of the
    kinds a broken disk, a bad transfer or a curious user makes, read
    through the same readers as the real ones. Every read returns, and
    leaves every parameter finite and inside its range; afterwards the
    instrument plays the sound it had. The seed is fixed, so a failure
    names a mutant that can be made again. */

namespace
{
using namespace std::chrono_literals;
using presetrig::factoryCount;

constexpr auto bound = 300s;

/** Edits of the kinds that break documents. */
class Mutator
{
public:
    explicit Mutator (juce::int64 seed) : random (seed) {}

    std::string mutate (std::string text)
    {
        for (int edits = 1 + random.nextInt (3); --edits >= 0;)
            edit (text);
        return text;
    }

private:
    size_t at (const std::string& text) { return text.empty() ? 0 : (size_t) random.nextInt ((int) text.size()); }

    /** Where the next start tag's name ends, from a random place, or npos. */
    size_t startTagNameEnd (const std::string& text)
    {
        auto open = text.find ('<', at (text));
        while (open != std::string::npos && open + 1 < text.size() && ! std::isalpha ((unsigned char) text[open + 1]))
            open = text.find ('<', open + 1);
        if (open == std::string::npos || open + 1 >= text.size())
            return std::string::npos;
        return text.find_first_of (" />", open + 1);
    }

    /** An attribute added to a start tag: one the framework would decode,
        one the tag already has, or a new one. */
    void addAttribute (std::string& text)
    {
        const auto nameEnd = startTagNameEnd (text);
        if (nameEnd == std::string::npos)
            return;
        static const char* const encoded[] = { " base64:x=\"-1.\"", " base64:x=\"100000000.\"", " base64:value=\"AAAA\"" };
        std::string attribute;
        switch (random.nextInt (3))
        {
            case 0: attribute = encoded[random.nextInt ((int) std::size (encoded))]; break;
            case 1:
            {
                // The tag's first attribute again, with another value.
                const auto end = text.find ('=', nameEnd);
                if (end == std::string::npos || text[nameEnd] != ' ')
                    return;
                attribute = text.substr (nameEnd, end - nameEnd) + "=\"-20.0\"";
                break;
            }
            default: attribute = " n" + std::to_string (random.nextInt (1000)) + "=\"1\""; break;
        }
        text.insert (nameEnd, attribute);
    }

    /** One attribute's value grown to make the whole document somewhere
        between 64 KB and the read bound. */
    void growAttribute (std::string& text)
    {
        const auto quote = text.find ("=\"", at (text));
        if (quote == std::string::npos)
            return;
        const auto target = (size_t) (65536.0 * std::pow (66.0, random.nextDouble()));
        if (target > text.size())
            text.insert (quote + 2, target - text.size(), "ab,7."[random.nextInt (5)]);
    }

    void edit (std::string& text)
    {
        // Rare: each grown document costs a read of megabytes.
        if (random.nextInt (300) == 0)
        {
            growAttribute (text);
            return;
        }

        static const char* const tokens[] = {
            "<", ">", "/>", "</", "<?x?>", "<?x?>y", "<!DOCTYPE r [<!ENTITY a \"&a;\">]>", "&a;", "&#0;", "&#xFFFFFFFF;",
            "&#99999999999;", "<!--", "-->", "<![CDATA[", "]]>", "\"", "'", "=", "\xff\xfe", "\xc3", "\xe9",
            "<PARAM id=\"level\" value=\"nan\" host=\"2\"/>", "<MATRIX><A><PIN src=\"env1\" dst=\"f1cutoff\" value=\"1e39\"/></A></MATRIX>",
            "<JOYSTICK_MOTION data=\"AAAA\" length=\"-1\"/>", "<MAPPING channel=\"0\" cc=\"999\" param=\"live\"/>",
        };
        static const char* const numbers[] = { "nan", "inf", "-inf", "1e39", "-1e39", "1e400", "0x10", "", "99999999999999999999", "-0" };

        switch (random.nextInt (8))
        {
            case 7: addAttribute (text); break;
            case 0: if (! text.empty()) text[at (text)] = (char) random.nextInt (256); break;
            case 1: if (! text.empty()) text[at (text)] = "<>/&;\"'=?!-[]"[random.nextInt (13)]; break;
            case 2: text.erase (at (text), (size_t) (1 + random.nextInt (32))); break;
            case 3: text.insert (at (text), tokens[random.nextInt ((int) std::size (tokens))]); break;
            case 4:
            {
                const auto from = at (text);
                const auto span = text.substr (from, (size_t) (1 + random.nextInt (200)));
                text.insert (at (text), span);
                break;
            }
            case 5: text.resize (at (text)); break;
            default:
            {
                // A number made extreme or no number at all.
                const auto quote = text.find ("=\"", at (text));
                if (quote == std::string::npos)
                    break;
                const auto end = text.find ('"', quote + 2);
                if (end == std::string::npos)
                    break;
                text.replace (quote + 2, end - quote - 2, numbers[random.nextInt ((int) std::size (numbers))]);
                break;
            }
        }
    }

    juce::Random random;
};

juce::MemoryBlock blockOf (const std::string& text)
{
    return staterig::blockOf (juce::MemoryBlock (text.data(), text.size()));
}

/** Every parameter finite and inside its range, raw and 0..1 value alike. */
bool everyValueInRange (OrvoProcessor& processor, juce::String& offender)
{
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;
        const auto raw = processor.parameters.getRawParameterValue (ranged->paramID)->load();
        const auto& range = ranged->getNormalisableRange();
        const auto value = ranged->getValue();
        if (! (raw >= range.start && raw <= range.end && value >= 0.0f && value <= 1.0f))
        {
            offender = ranged->paramID + " = " + juce::String (raw) + " (" + juce::String (value) + ")";
            return false;
        }
    }
    return true;
}

constexpr int stateMutants = 1200;
constexpr int presetMutants = 1200;
constexpr int mappingsMutants = 400;
} // namespace

TEST (MutatedDocuments, ThousandsOfDamagedCopiesReadWithoutHarm)
{
    OrvoProcessor processor;
    processor.projectSeed.store (0x5EED1234u);

    // The originals: every factory preset as a user preset file, and a saved
    // state with pins, a gesture and mappings.
    std::vector<std::string> presets;
    for (int i = 0; i < factoryCount; ++i)
    {
        processor.presets.loadPreset (i);
        const auto document = qv::presets::userfile::makeDocument (processor.parameters, processor.presets.getConfig(),
                                                                   processor.presets.getPresetCategory (i));
        presets.push_back (document->toString().toStdString());
    }
    processor.presets.loadPreset (26);
    processor.recorder.fromValueTree (staterig::gestureTree (400));
    {
        auto state = juce::parseXML (staterig::textOf (staterig::saveOf (processor)));
        ASSERT_NE (state, nullptr);
        state->deleteAllChildElementsWithTagName ("MIDI_MAPPINGS");
        state->addChildElement (staterig::mappingsTree ({ { 1, 7, "level" }, { 2, 74, "f1cutoff" }, { 16, 1, "decay" } })
                                    .createXml().release());
        staterig::restore (processor, staterig::blockOf (state->toString()));
    }
    const auto original = staterig::saveOf (processor);
    const auto state = staterig::textOf (original).toStdString();
    const std::string mappings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<MIDI_MAPPINGS>\r\n"
                                 "  <MAPPING channel=\"1\" cc=\"7\" param=\"cutoff\"/>\r\n"
                                 "  <MAPPING channel=\"3\" cc=\"74\" param=\"pan\"/>\r\n"
                                 "  <MAPPING channel=\"16\" cc=\"1\" param=\"mode\"/>\r\n</MIDI_MAPPINGS>\r\n";

    Mutator mutator (0x43);
    int outOfRange = 0;
    juce::String firstOffender;
    const auto check = [&] (const juce::String& label)
    {
        juce::String offender;
        if (! everyValueInRange (processor, offender) && outOfRange++ == 0)
            firstOffender = label + ": " + offender;
    };

    // Whatever a mutant left, the save reads back as it plays: a fresh
    // instance reopens it with every parameter bit for bit and saves it again
    // to the byte (pins, gesture, order, mappings, seed and view included).
    // Every fifth mutant, the same ones each run: a round trip costs twice a
    // mutant's read, and the sanitizer pass runs this too.
    constexpr int readBackEvery = 5;
    OrvoProcessor echo;
    int notReadBack = 0;
    juce::String firstNotReadBack;

    testing::internal::CaptureStderr(); // thousands of diagnostics, each of its own damage
    testsupport::withinBound ("restoring mutated states", bound, [&]
    {
        for (int i = 0; i < stateMutants; ++i)
        {
            staterig::restore (processor, blockOf (mutator.mutate (state)));
            check ("state mutant " + juce::String (i));

            if (i % readBackEvery != 0)
                continue;
            const auto saved = staterig::saveOf (processor);
            staterig::restore (echo, saved);
            if ((staterig::parameterBits (echo) != staterig::parameterBits (processor) || ! (staterig::saveOf (echo) == saved))
                && notReadBack++ == 0)
                firstNotReadBack = "state mutant " + juce::String (i);
        }
    });

    const auto folder = qv::userfolders::presetsFolder ("Quorvane", "Orvo PL-7");
    folder.deleteRecursively();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto file = folder.getChildFile ("Mutant.orvo");
    file.replaceWithText (juce::String (presets[0]));
    processor.presets.refreshUserPresets();
    ASSERT_EQ (processor.presets.getNumPresets(), factoryCount + 1);
    testsupport::withinBound ("listing and loading mutated presets", bound, [&]
    {
        for (int i = 0; i < presetMutants; ++i)
        {
            const auto text = mutator.mutate (presets[(size_t) i % presets.size()]);
            file.replaceWithData (text.data(), text.size());
            qv::presets::userfile::readCategory (file);
            processor.presets.loadPreset (factoryCount);
            check ("preset mutant " + juce::String (i));
        }
    });

    const auto mappingsFile = midilearntest::mappingsFile();
    mappingsFile.getParentDirectory().createDirectory();
    testsupport::withinBound ("reading mutated mappings files", bound, [&]
    {
        for (int i = 0; i < mappingsMutants; ++i)
        {
            const auto text = mutator.mutate (mappings);
            mappingsFile.replaceWithData (text.data(), text.size());
            MidiLearnTree owner;
            const qv::MidiLearn learn (owner, owner.tree, "Orvo PL-7");
            for (const auto& m : learn.getMappings())
                ASSERT_TRUE (m.channel >= 1 && m.channel <= 16 && m.cc >= 0 && m.cc < 128) << "mappings mutant " << i;
        }
    });
    testing::internal::GetCapturedStderr();
    folder.deleteRecursively();
    mappingsFile.getParentDirectory().deleteRecursively();

    EXPECT_EQ (outOfRange, 0) << "first: " << firstOffender;
    EXPECT_EQ (notReadBack, 0) << "first: " << firstNotReadBack;

    // Whatever the mutants did, the original state brings back the sound a
    // processor that never met them plays from it.
    OrvoProcessor untouched;
    staterig::restore (untouched, original);
    staterig::restore (processor, original);
    const auto sound = staterig::renderNote (untouched);
    EXPECT_TRUE (staterig::allFinite (sound));
    EXPECT_TRUE (staterig::sameAudio (staterig::renderNote (processor), sound));
}

} // namespace mutated_documents_test
