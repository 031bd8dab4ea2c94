#pragma once

#include "JuceIncludes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

/*  The fuzz targets: one for every reader of files that come from outside
    the instrument (the host's saved state, a user preset, the MIDI mappings
    file, the editor's and the standalone application's settings files). Each
    runs one input through its reader the way the instrument meets such a
    file, then holds the result to the promises a hostile file must not
    break: nothing crashes, hangs or leaks (the sanitizers and the fuzzer's
    limits watch those), and whatever was accepted saves and reads back with
    every value equal. A broken promise ends the process with one line naming
    it, so the fuzzer keeps the input and the suite's replay of the corpus
    fails.

    Message thread only. The targets build processors and read and write
    files in the user's folders, which the caller points at a temporary home
    first (the suite's main and the fuzzer's entry both do). Each target keeps
    its instruments for the life of the process and puts them back to a fresh
    instance's state before every input, so an input reads the same way
    whatever ran before it.

    Beside each of these, a target named <format>_reader runs that format's
    reader alone, with no processor to restore for each input, hundreds of
    inputs a second where the end-to-end target manages tens; it shares the
    format's corpus (fuzz/corpus/<format>), seeds and dictionary. One reader
    target has no end-to-end twin: audio_setup_reader, whose input is the
    audio setup the standalone's settings file holds in one of its values. */

namespace qv::fuzz
{
using Body = void (*) (const std::uint8_t* data, std::size_t size);

struct Target
{
    const char* name; // also its corpus folder: fuzz/corpus/<name>
    Body run;
    /** Ends what the target keeps that runs threads of its own, or null. A
        process should end only after it: a plug-in's message thread still
        dispatching while the process destroys the plug-in library's statics
        can use them after they are gone. */
    void (*release)() = nullptr;
};

/** Every target. */
const std::vector<Target>& targets();

/** The target of this name, or null. */
const Target* find (const juce::String& name);

/** Writes the bytes over the file in place (the framework's replaceWithData
    writes a temporary and renames it, a fifth of a reader target's time). */
void putFile (const juce::File& file, const void* data, std::size_t size);

/** The format a target reads, which names its corpus folder and seeds:
    the target's own name, less "_reader". */
juce::String formatOf (const juce::String& targetName);

/** Ends the process, saying which promise the input broke (the line up to
    its first ": " names the promise; details follow). */
[[noreturn]] void broken (const char* target, const juce::String& what);

/** The same for a promise about one property (a parameter, by its id): a
    find is the promise and the property, so that one parameter's fault does
    not hide another's behind the same promise. */
[[noreturn]] void broken (const char* target, const juce::String& what, const juce::String& property);

/** What a broken promise is known by, one find each: the line up to its
    first ": ", and the property it names, if any. */
juce::String promiseOf (const juce::String& what, const juce::String& property = {});

/** What broken() does instead, when set, given the line and what it is known
    by (promiseOf): the fuzzer's entry keeps the input once a promise and
    throws past the target's body, so fuzzing goes on. It must not return. */
using BrokenHandler = void (*) (const char* target, const juce::String& what, const juce::String& promise);
void onBroken (BrokenHandler handler);

/** The first parameter whose 0..1 value differs between two processors:
    its id, and the line a broken promise prints (the id and both values). */
struct ParameterDifference
{
    juce::String id;
    juce::String text;
};
ParameterDifference parameterDifference (juce::AudioProcessor& first, juce::AudioProcessor& second);

// The bodies, one file each.
void hostState (const std::uint8_t* data, std::size_t size);
void userPreset (const std::uint8_t* data, std::size_t size);
void midiMappings (const std::uint8_t* data, std::size_t size);
void editorSettings (const std::uint8_t* data, std::size_t size);
void standaloneSettings (const std::uint8_t* data, std::size_t size);
void vst3Chunk (const std::uint8_t* data, std::size_t size);
void releaseVst3Chunk();
/** A host's calls on the built VST3 bundle, decoded from the input (fuzz/HostCallScript.h). */
void vst3HostCalls (const std::uint8_t* data, std::size_t size);
void hostStateReader (const std::uint8_t* data, std::size_t size);
void userPresetReader (const std::uint8_t* data, std::size_t size);
void midiMappingsReader (const std::uint8_t* data, std::size_t size);
void editorSettingsReader (const std::uint8_t* data, std::size_t size);
void standaloneSettingsReader (const std::uint8_t* data, std::size_t size);
/** The standalone's audio setup alone, put in its settings file and read as that file. */
void audioSetupReader (const std::uint8_t* data, std::size_t size);
} // namespace qv::fuzz
