#include <benchmark/benchmark.h>

#include "plugin/OrvoProcessor.h"
#include "state/StateBlock.h"

#include <functional>

/*  Reading and saving documents from outside stays linear in the document:
    each benchmark times a large document against a smaller one of the same
    kind in the same run, and reports the large one's cost per unit over the
    small one's. Linear work gives a ratio near 1; the goal is 2 or less
    (the quadratic work these replaced gave the size ratio itself). */

namespace
{
juce::MemoryBlock blockOf (const juce::String& text)
{
    juce::MemoryBlock block;
    qv::stateblock::write (text.toRawUTF8(), text.getNumBytesAsUTF8(), block);
    return block;
}

double secondsOf (const std::function<void()>& work)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    work();
    return (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
}

/** A state whose effect order is one long token (never a valid order). */
juce::String longEffectOrder (int bytes)
{
    return "<OrvoPL7 fxOrder=\"ht,tr,ch,fl,dl,rv" + juce::String::repeatedString ("v", bytes)
           + "\"><PARAM id=\"level\" value=\"-7.5\"/></OrvoPL7>";
}

/** A state with eight unknown elements of `attributes` attributes each. */
juce::String unknownAttributes (int attributes)
{
    juce::MemoryOutputStream text;
    text << "<OrvoPL7><PARAM id=\"level\" value=\"-7.5\"/>";
    for (int e = 0; e < 8; ++e)
    {
        text << "<FUTURE";
        for (int a = 0; a < attributes; ++a)
            text << " u" << a << "=\"1\"";
        text << "/>";
    }
    text << "</OrvoPL7>";
    return text.toString();
}

/** Restoring a 4 MB effect order against a 64 KB one, per byte. */
void restoreLongEffectOrder (benchmark::State& state)
{
    constexpr int smallBytes = 64 * 1024, largeBytes = 4000000;
    const auto small = blockOf (longEffectOrder (smallBytes));
    const auto large = blockOf (longEffectOrder (largeBytes));
    OrvoProcessor processor;
    double smallSeconds = 0.0, largeSeconds = 0.0;
    for (auto _ : state)
    {
        smallSeconds += secondsOf ([&] { processor.setStateInformation (small.getData(), (int) small.getSize()); });
        largeSeconds += secondsOf ([&] { processor.setStateInformation (large.getData(), (int) large.getSize()); });
    }
    const auto iterations = (double) state.iterations();
    state.counters["large_ms"] = largeSeconds * 1000.0 / iterations;
    state.counters["per_byte_ratio"] = (largeSeconds / largeBytes) / (smallSeconds / smallBytes);
}

/** Restoring and saving a state whose unknown elements hold 1,000 attributes
    each against one whose hold 125: the extra cost per attribute, over the
    same state without them. */
void saveUnknownAttributes (benchmark::State& state)
{
    const auto none = blockOf ("<OrvoPL7><PARAM id=\"level\" value=\"-7.5\"/></OrvoPL7>");
    const auto few = blockOf (unknownAttributes (125));
    const auto many = blockOf (unknownAttributes (1000));
    OrvoProcessor processor;
    const auto roundTrip = [&processor] (const juce::MemoryBlock& block)
    {
        return secondsOf ([&]
        {
            processor.setStateInformation (block.getData(), (int) block.getSize());
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);
            benchmark::DoNotOptimize (saved.getData());
        });
    };
    double noneSeconds = 0.0, fewSeconds = 0.0, manySeconds = 0.0;
    for (auto _ : state)
    {
        noneSeconds += roundTrip (none);
        fewSeconds += roundTrip (few);
        manySeconds += roundTrip (many);
    }
    const auto iterations = (double) state.iterations();
    state.counters["many_ms"] = manySeconds * 1000.0 / iterations;
    state.counters["per_attribute_ratio"] = ((manySeconds - noneSeconds) / 1000.0) / juce::jmax (1.0e-12, (fewSeconds - noneSeconds) / 125.0);
}
} // namespace

BENCHMARK (restoreLongEffectOrder)->Name ("restore, 4 MB effect order against 64 KB")->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (saveUnknownAttributes)->Name ("restore and save, 1000 unknown attributes an element against 125")->Unit (benchmark::kMillisecond)->UseRealTime();
