#pragma once

#include "JuceIncludes.h"
#include "Product.h"

#include <cstdint>
#include <functional>
#include <vector>

/*  Chunks a host may hand the VST3 plug-in's setState (a project or a
    .vstpreset it restores), built around the instrument's own state. The
    wrapper ends what it saves with a trailer of its own: eight zero bytes,
    its private data (the bypass, as a tree), the data's size as a 64-bit
    number and the name "JUCEPrivateData"; it finds the trailer by that name
    and takes the size as written. */

namespace hostilechunks
{
inline constexpr const char* trailerName = "JUCEPrivateData";

/** The VST3 bundle the build made, found beside the running program: the
    suite's and the fuzz targets' executables sit at the build folder's top. */
inline juce::File builtBundle()
{
    const auto artefacts = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("OrvoPL7_artefacts");
    for (const auto& found : artefacts.findChildFiles (juce::File::findDirectories, true, juce::String (product::name) + ".vst3"))
        return found;
    return {};
}

/** A trailer declaring `declaredSize` bytes of private data, holding `privateData`. */
inline juce::MemoryBlock trailer (const juce::MemoryBlock& privateData, std::uint64_t declaredSize)
{
    juce::MemoryOutputStream out;
    out.writeInt64 (0);
    out.write (privateData.getData(), privateData.getSize());
    out.writeInt64 ((juce::int64) declaredSize);
    out << trailerName;
    return out.getMemoryBlock();
}

/** The private data as the wrapper writes it. */
inline juce::MemoryBlock bypassData (bool bypassed)
{
    juce::MemoryOutputStream out;
    juce::ValueTree data (trailerName);
    data.setProperty ("Bypass", bypassed, nullptr);
    data.writeToStream (out);
    return out.getMemoryBlock();
}

inline juce::MemoryBlock joined (const juce::MemoryBlock& first, const juce::MemoryBlock& second)
{
    auto all = first;
    all.append (second.getData(), second.getSize());
    return all;
}

/** The instrument's state followed by the trailer the wrapper writes. */
inline juce::MemoryBlock asSaved (const juce::MemoryBlock& own, bool bypassed)
{
    const auto data = bypassData (bypassed);
    return joined (own, trailer (data, data.getSize()));
}

/** A tree in the framework's binary form: the name, its properties, its children. */
inline void writeTreeStart (juce::MemoryOutputStream& out, const char* name, int properties)
{
    out.writeString (name);
    out.writeCompressedInt (properties);
}

/** Private data whose tree nests `depth` children deep. */
inline juce::MemoryBlock nestedData (int depth)
{
    juce::MemoryOutputStream out;
    writeTreeStart (out, trailerName, 0);
    for (int i = 0; i < depth; ++i)
    {
        out.writeCompressedInt (1);
        writeTreeStart (out, "a", 0);
    }
    out.writeCompressedInt (0);
    return out.getMemoryBlock();
}

/** Private data whose "Bypass" is an array declaring 2^31 - 1 elements, or
    whose tree declares 2^31 - 1 children, none of them there. */
inline juce::MemoryBlock hugeCountData (bool children)
{
    juce::MemoryOutputStream out;
    writeTreeStart (out, trailerName, children ? 0 : 1);
    if (! children)
    {
        out.writeString ("Bypass");
        out.writeCompressedInt (6);
        out.writeByte (7); // the framework's mark of an array
        out.writeCompressedInt (0x7fffffff);
    }
    out.writeCompressedInt (children ? 0x7fffffff : 0);
    return out.getMemoryBlock();
}

/** What the plug-in holds after the chunk. */
enum class After
{
    asItWas,          // the state it had, bypass included
    own,              // the instrument's state, the bypass as it was
    ownNotBypassed,   // the instrument's state and the bypass the trailer holds
    ownBypassed
};

struct Case
{
    const char* name;
    std::function<juce::MemoryBlock (const juce::MemoryBlock& own)> make;
    After after;
    int lines; // diagnostic lines the restore prints
};

inline std::vector<Case> cases()
{
    constexpr std::uint64_t tooLarge[] = { std::uint64_t { 1 } << 30, std::uint64_t { 1 } << 31, (std::uint64_t { 1 } << 63) - 1,
                                           ~std::uint64_t { 0 } };
    static constexpr const char* names[] = {
        "a trailer alone declaring 2^30 bytes", "a trailer alone declaring 2^31 bytes",
        "a trailer alone declaring 2^63 - 1 bytes", "a trailer alone declaring -1 bytes",
        "the state and a trailer declaring 2^30 bytes", "the state and a trailer declaring 2^31 bytes",
        "the state and a trailer declaring 2^63 - 1 bytes", "the state and a trailer declaring -1 bytes"
    };

    std::vector<Case> all;
    for (size_t i = 0; i < 4; ++i)
    {
        const auto size = tooLarge[i];
        all.push_back ({ names[i], [size] (const juce::MemoryBlock&) { return trailer ({}, size); }, After::asItWas, 1 });
        all.push_back ({ names[i + 4], [size] (const juce::MemoryBlock& own) { return joined (own, trailer ({}, size)); },
                         After::own, 1 });
    }
    all.push_back ({ "the state and its private data declared 1000 bytes too long", [] (const juce::MemoryBlock& own)
                     {
                         const auto data = bypassData (false);
                         return joined (own, trailer (data, data.getSize() + 1000));
                     },
                     After::own, 1 });
    all.push_back ({ "the state and garbage for private data", [] (const juce::MemoryBlock& own)
                     {
                         juce::MemoryBlock garbage (64);
                         juce::Random (7).fillBitsRandomly (garbage.getData(), garbage.getSize());
                         return joined (own, trailer (garbage, garbage.getSize()));
                     },
                     After::own, 1 });
    all.push_back ({ "the state and private data nested 100000 deep", [] (const juce::MemoryBlock& own)
                     {
                         const auto data = nestedData (100000);
                         return joined (own, trailer (data, data.getSize()));
                     },
                     After::own, 1 });
    all.push_back ({ "the state and private data declaring 2^31 - 1 children", [] (const juce::MemoryBlock& own)
                     {
                         const auto data = hugeCountData (true);
                         return joined (own, trailer (data, data.getSize()));
                     },
                     After::own, 1 });
    all.push_back ({ "the state and a bypass of 2^31 - 1 elements", [] (const juce::MemoryBlock& own)
                     {
                         const auto data = hugeCountData (false);
                         return joined (own, trailer (data, data.getSize()));
                     },
                     After::own, 1 });
    all.push_back ({ "a size of 0 and the name without the zeros before them", [] (const juce::MemoryBlock&)
                     {
                         auto chunk = trailer ({}, 0);
                         chunk.removeSection (0, 8);
                         return chunk;
                     },
                     After::asItWas, 1 });
    all.push_back ({ "the trailer's name alone", [] (const juce::MemoryBlock&) { return juce::MemoryBlock (trailerName, 15); },
                     After::asItWas, 0 });
    all.push_back ({ "nothing", [] (const juce::MemoryBlock&) { return juce::MemoryBlock(); }, After::asItWas, 0 });
    all.push_back ({ "the state as the wrapper saves it", [] (const juce::MemoryBlock& own) { return asSaved (own, false); },
                     After::ownNotBypassed, 0 });
    all.push_back ({ "the state as the wrapper saves it, bypassed", [] (const juce::MemoryBlock& own) { return asSaved (own, true); },
                     After::ownBypassed, 0 });
    return all;
}
} // namespace hostilechunks
