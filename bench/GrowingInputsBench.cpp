#include <benchmark/benchmark.h>

#include "plugin/OrvoProcessor.h"
#include "state/StateBlock.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

/*  Costs that could grow with the user's library or with one input: building
    the instrument over a folder of 100,000 user presets, listing and
    rescanning that folder, restoring a state of 120,000 unknown parameters,
    and reading a typed text of 400,000 characters. Each is timed against a
    reference of the same kind in the same run, since the machine is shared:

    - building with 100,000 user presets over building with an empty folder
      (goal 2 or less: the folder is not listed until something needs it);
    - the first listing, every category (the browser) and a rescan, per
      file, of 100,000 presets over 1,000 (goal 2 or less: linear);
    - restoring 4 MB of 120,000 unknown ids over restoring as many bytes in
      a thousand unknown elements, which costs about what reading the bytes
      costs (goal 4 or less: 0.3 s where those bytes take 75 ms);
    - restoring 4 MB states of other shapes (tiny unknown elements, known
      ids repeated, escaped unknown ids, pins, nesting, many unknown
      attributes) over the same reference: the worst of them is the
      worst_ratio (goal 4 or less);
    - reading a 400,000-character text into a parameter, per character,
      over a 25,000-character one (goal 2 or less: linear).

    The preset folders are written once under the temporary folder and kept
    for later runs. */

namespace
{
double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

double secondsOf (const std::function<void()>& work)
{
    const auto start = threadSeconds();
    work();
    return threadSeconds() - start;
}

/** Runs the benchmark's iterations, each running every job once; the
    seconds each job took per iteration (jobs return the seconds they took). */
std::vector<double> secondsPerIteration (benchmark::State& state, const std::vector<std::function<double()>>& jobs)
{
    std::vector<double> seconds (jobs.size(), 0.0);
    for (auto _ : state)
        for (size_t j = 0; j < jobs.size(); ++j)
            seconds[j] += jobs[j]();
    for (auto& s : seconds)
        s /= (double) state.iterations();
    return seconds;
}

/** A data folder whose preset folder holds `count` user presets, the head
    of each as the instrument writes it and a short body. */
juce::File dataHomeWith (int count)
{
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("orvo-bench-presets-" + juce::String (count));
    const auto done = home.getChildFile ("complete");
    if (done.existsAsFile())
        return home;

    home.deleteRecursively();
    const auto folder = home.getChildFile ("Quorvane").getChildFile ("Orvo PL-7");
    folder.createDirectory();
    const char* const categories[] = { "strings", "plucks", "basses", "leads", "pads", "rhythmic", "expressive", "" };
    for (int i = 0; i < count; ++i)
    {
        const auto name = "Preset " + juce::String (i * 7919 % count) + (i % 3 == 0 ? " bright" : " Dark");
        const juce::String category = categories[i % 8];
        juce::String text;
        text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<OrvoPreset version=\"1\""
             << (category.isEmpty() ? juce::String() : " category=\"" + category + "\"")
             << " fxOrder=\"ht,tr,ch,fl,dl,rv\">\r\n";
        for (const auto* id : { "decay", "brightness", "burstLength", "burstColour", "pickPosition", "release", "level" })
            text << "  <PARAM id=\"" << id << "\" value=\"0.5\" host=\"0.5\"/>\r\n";
        text << "</OrvoPreset>\r\n";
        if (auto* out = std::fopen (folder.getChildFile (name + ".orvo").getFullPathName().toRawUTF8(), "wb"))
        {
            std::fwrite (text.toRawUTF8(), 1, text.getNumBytesAsUTF8(), out);
            std::fclose (out);
        }
    }
    done.create();
    return home;
}

/** Points the user data folder (where the presets live) at `home`. */
void useDataHome (const juce::File& home)
{
    ::setenv ("XDG_DATA_HOME", home.getFullPathName().toRawUTF8(), 1);
}

double buildSeconds (const juce::File& home)
{
    useDataHome (home);
    std::unique_ptr<OrvoProcessor> processor;
    const auto seconds = secondsOf ([&] { processor = std::make_unique<OrvoProcessor>(); });
    processor.reset();
    return seconds;
}

void buildWithManyPresets (benchmark::State& state)
{
    const auto empty = dataHomeWith (0);
    const auto many = dataHomeWith (100000);
    const auto seconds = secondsPerIteration (state, { [&] { return buildSeconds (empty); },
                                                       [&] { return buildSeconds (many); } });
    state.counters["empty_ms"] = seconds[0] * 1000.0;
    state.counters["many_ms"] = seconds[1] * 1000.0;
    state.counters["ratio"] = seconds[1] / seconds[0];
}

struct ListingCosts
{
    double first = 0.0, categories = 0.0, rescan = 0.0;
};

ListingCosts listingSeconds (const juce::File& home)
{
    useDataHome (home);
    OrvoProcessor processor;
    auto& presets = processor.presets;
    ListingCosts costs;
    costs.first = secondsOf ([&] { benchmark::DoNotOptimize (presets.getNumPresets()); });
    costs.categories = secondsOf ([&] {
        for (int i = 0; i < presets.getNumPresets(); ++i)
            benchmark::DoNotOptimize (presets.getPresetCategory (i));
    });
    costs.rescan = secondsOf ([&] { presets.refreshUserPresets(); });
    return costs;
}

void listManyPresets (benchmark::State& state)
{
    constexpr int fewFiles = 1000, manyFiles = 100000;
    const auto few = dataHomeWith (fewFiles);
    const auto many = dataHomeWith (manyFiles);
    ListingCosts fewCosts, manyCosts;
    for (auto _ : state)
    {
        const auto f = listingSeconds (few);
        const auto m = listingSeconds (many);
        fewCosts.first += f.first, fewCosts.categories += f.categories, fewCosts.rescan += f.rescan;
        manyCosts.first += m.first, manyCosts.categories += m.categories, manyCosts.rescan += m.rescan;
    }
    const auto iterations = (double) state.iterations();
    const auto perFileRatio = [] (double manySeconds, double fewSeconds)
    { return (manySeconds / manyFiles) / juce::jmax (1.0e-12, fewSeconds / fewFiles); };
    state.counters["first_listing_ms"] = manyCosts.first * 1000.0 / iterations;
    state.counters["categories_ms"] = manyCosts.categories * 1000.0 / iterations;
    state.counters["rescan_ms"] = manyCosts.rescan * 1000.0 / iterations;
    state.counters["first_listing_per_file_ratio"] = perFileRatio (manyCosts.first, fewCosts.first);
    state.counters["rescan_per_file_ratio"] = perFileRatio (manyCosts.rescan, fewCosts.rescan);
}

//==============================================================================
juce::MemoryBlock blockOf (const juce::String& text)
{
    juce::MemoryBlock block;
    qv::stateblock::write (text.toRawUTF8(), text.getNumBytesAsUTF8(), block);
    return block;
}

/** A state of `count` "PARAM" children whose ids name no parameter. */
juce::String unknownIds (int count)
{
    juce::MemoryOutputStream text;
    text << "<OrvoPL7>";
    for (int i = 0; i < count; ++i)
        text << "<PARAM id=\"u" << (100000 + i) << "\" value=\"0.5\"/>";
    text << "</OrvoPL7>";
    return text.toString();
}

/** A state of about `bytes` bytes in a thousand unknown elements, each with
    one long attribute: what it costs is reading its bytes. */
juce::String unknownElements (size_t bytes)
{
    juce::MemoryOutputStream text;
    text << "<OrvoPL7><PARAM id=\"level\" value=\"-7.5\"/>";
    const auto each = juce::String::repeatedString ("x", (int) (bytes / 1000));
    while (text.getDataSize() < bytes)
        text << "<FUTURE u=\"" << each << "\"/>";
    text << "</OrvoPL7>";
    return text.toString();
}

void restoreUnknownIds (benchmark::State& state)
{
    const auto ids = blockOf (unknownIds (120000));
    const auto elements = blockOf (unknownElements (ids.getSize()));
    OrvoProcessor processor;
    juce::MemoryBlock own;
    processor.getStateInformation (own);
    const auto restore = [&processor] (const juce::MemoryBlock& block)
    { return secondsOf ([&] { processor.setStateInformation (block.getData(), (int) block.getSize()); }); };

    // The complaints go to standard error: a few lines, then a count.
    const auto seconds = secondsPerIteration (state, { [&] { return restore (ids); }, [&] { return restore (elements); },
                                                       [&] { return restore (own); } });
    state.counters["state_mb"] = (double) ids.getSize() / (1024.0 * 1024.0);
    state.counters["unknown_ids_ms"] = seconds[0] * 1000.0;
    state.counters["unknown_elements_ms"] = seconds[1] * 1000.0;
    state.counters["own_save_ms"] = seconds[2] * 1000.0;
    state.counters["ratio"] = seconds[0] / seconds[1];
}

/** States of other shapes, each filled to `bytes` with one piece repeated:
    the cost of a restore is per element and per byte, so the shapes that
    pack the most elements, the most kept children or the most decoding into
    the bound are the ones to watch. */
struct StateShape
{
    const char* counter;
    const char* piece;
    const char* opening = ""; // what the pieces go into
    const char* closing = "";
};

const StateShape stateShapes[] = {
    { "tiny_unknown_elements_ms", "<X/>" },
    { "known_ids_repeated_ms", "<PARAM id=\"level\" value=\"-7.5\" host=\"0.5\"/>" },
    { "unknown_ids_escaped_ms", "<PARAM id=\"u&amp;&#x41;\" value=\"0.5\"/>" },
    { "pins_ms", "<PIN src=\"lfo1\" dst=\"cutoff\" value=\"0.5\"/>", "<MATRIX>", "</MATRIX>" },
    { "tiny_inside_a_parameter_ms", "<X/>", "<PARAM id=\"level\" value=\"-7.5\">", "</PARAM>" },
    { "tiny_pins_ms", "<P/>", "<MATRIX><A>", "</A></MATRIX>" },
    { "tiny_inside_mappings_ms", "<X/>", "<MIDI_MAPPINGS>", "</MIDI_MAPPINGS>" },
    { "tiny_inside_the_gesture_ms", "<X/>", "<JOYSTICK_MOTION>", "</JOYSTICK_MOTION>" },
    { "tiny_inside_the_pins_ms", "<X/>", "<MATRIX>", "</MATRIX>" },
    { "deep_nesting_ms",
      "<a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a>"
      "</a></a></a></a></a></a></a></a></a></a></a></a></a></a></a></a></a></a></a></a></a></a></a></a></a></a></a></a></a></a>" },
    { "unknown_attributes_ms", "<FUTURE a=\"1\" b=\"2\" c=\"3\" d=\"4\" e=\"5\" f=\"6\"/>" },
};

juce::String stateOf (const StateShape& shape, size_t bytes)
{
    juce::MemoryOutputStream text;
    text << "<OrvoPL7>" << shape.opening;
    const auto end = juce::String (shape.closing) + "</OrvoPL7>";
    const juce::String piece (shape.piece);
    while (text.getDataSize() + (size_t) piece.length() + (size_t) end.length() <= bytes)
        text << piece;
    text << end;
    return text.toString();
}

void restoreOtherShapes (benchmark::State& state)
{
    // Within the bound with room for the reference's last long element.
    const auto bytes = qv::xmlreading::maxDocumentBytes - 64 * 1024;
    const auto reference = blockOf (unknownElements (bytes));
    std::vector<juce::MemoryBlock> blocks;
    for (const auto& shape : stateShapes)
        blocks.push_back (blockOf (stateOf (shape, bytes)));
    OrvoProcessor processor;
    const auto restore = [&processor] (const juce::MemoryBlock& block)
    { return secondsOf ([&] { processor.setStateInformation (block.getData(), (int) block.getSize()); }); };

    std::vector<std::function<double()>> jobs { [&] { return restore (reference); } };
    for (const auto& block : blocks)
        jobs.push_back ([&restore, &block] { return restore (block); });
    const auto seconds = secondsPerIteration (state, jobs);
    state.counters["unknown_elements_ms"] = seconds[0] * 1000.0;
    double worst = 0.0;
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        state.counters[stateShapes[i].counter] = seconds[i + 1] * 1000.0;
        worst = std::max (worst, seconds[i + 1]);
    }
    state.counters["worst_ratio"] = worst / seconds[0];
}

//==============================================================================
/** Texts of `length` characters in the shapes a reader walks differently:
    a number followed by junk, junk followed by a number, and digits. */
std::vector<juce::String> typedTexts (int length)
{
    return { "5" + juce::String::repeatedString ("x", length - 1),
             juce::String::repeatedString ("y", length - 1) + "5",
             "0." + juce::String::repeatedString ("7", length - 2) };
}

void readLongTypedText (benchmark::State& state)
{
    constexpr int shortLength = 25000, longLength = 400000;
    OrvoProcessor processor;
    auto* decay = processor.parameters.getParameter ("decay");
    auto* delay = processor.parameters.getParameter ("dlTimeL");
    const auto shortTexts = typedTexts (shortLength);
    const auto longTexts = typedTexts (longLength);
    const auto readAll = [&] (const std::vector<juce::String>& texts)
    {
        return secondsOf ([&] {
            for (const auto& text : texts)
                for (auto* parameter : { decay, delay })
                    benchmark::DoNotOptimize (parameter->getValueForText (text));
        });
    };
    const auto seconds = secondsPerIteration (state, { [&] { return readAll (shortTexts); },
                                                       [&] { return readAll (longTexts); } });
    state.counters["long_ms"] = seconds[1] * 1000.0;
    state.counters["per_char_ratio"] = (seconds[1] / longLength) / (seconds[0] / shortLength);
}
} // namespace

BENCHMARK (buildWithManyPresets)->Name ("build, 100000 user presets against an empty folder")->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (listManyPresets)->Name ("list, categories, rescan: 100000 user presets against 1000, per file")->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (2);
BENCHMARK (restoreUnknownIds)->Name ("restore, 120000 unknown ids against as many bytes of unknown elements")->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (restoreOtherShapes)->Name ("restore, the worst shapes of 4 MB against as many bytes of unknown elements")->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (readLongTypedText)->Name ("typed text, 400000 characters against 25000, per character")->Unit (benchmark::kMillisecond)->UseRealTime();

