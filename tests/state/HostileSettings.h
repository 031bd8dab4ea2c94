#pragma once

#include "JuceIncludes.h"

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <vector>

/*  What a settings file read by the framework's PropertiesFile (the editor's,
    or the standalone application's own) may hold that once hung the
    process for ever, crashed it or made it read and allocate without end:
    each is put in the file's place by `place`. */

namespace hostilesettings
{
struct Case
{
    const char* name;
    std::function<bool (const juce::File&)> place;
    const char* reason;         // what the line on standard error says of it
    bool stateBlockOnly = false; // hostile only where "filterState" is a block of bytes (the standalone's file)
    bool regularFile = true;     // set aside as it is, bytes and all
};

inline bool writeText (const juce::File& file, const juce::String& text)
{
    return file.replaceWithText (text, false, false, "\n");
}

/** The framework's own binary properties file, holding one value of `bytes` bytes. */
inline bool writeBinary (const juce::File& file, juce::PropertiesFile::StorageFormat format, int bytes)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = format;
    juce::PropertiesFile properties (file, options);
    properties.setValue ("theme", juce::String::repeatedString ("a", bytes));
    return properties.save();
}

inline juce::String properties (const juce::String& inside)
{
    return "<PROPERTIES>" + inside + "</PROPERTIES>";
}

/** A VALUE whose text is `value` (escaped as XML). */
inline juce::String valueElement (const juce::String& name, const juce::String& value)
{
    juce::XmlElement e ("VALUE");
    e.setAttribute ("name", name);
    e.setAttribute ("val", value);
    return e.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

/** How many of the cases below come first as the ones players and hosts
    met: an instruction, an entity naming itself, deep nesting, a pipe and
    the compressed binary format. */
inline constexpr size_t metFirst = 5;

/** The contents that hang, crash or swell the framework's reader, those met
    first at the top. */
inline std::vector<Case> cases()
{
    const auto text = [] (juce::String t) { return [t] (const juce::File& f) { return writeText (f, t); }; };
    const auto selfNaming = juce::String ("<!DOCTYPE PROPERTIES [<!ENTITY a \"&&a;\">]>")
                            + properties ("<VALUE name=\"theme\" val=\"&a;\"/>");
    return {
        { "<PROPERTIES> holding <?x?>y", text (properties ("<?x?>y")), "processing instruction" },
        { "a document type whose entity names itself", text (selfNaming), "document type" },
        { "<PROPERTIES> then a million <a>", text ("<PROPERTIES>" + juce::String::repeatedString ("<a>", 1 << 20)),
          "more than 64 deep" },
        { "a named pipe", [] (const juce::File& f) { return ::mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; },
          "not a regular file", false, false },
        { "the framework's compressed binary format holding a 16 MB value",
          [] (const juce::File& f) { return writeBinary (f, juce::PropertiesFile::storeAsCompressedBinary, 16 << 20); },
          "not well-formed" },
        { "the framework's binary format", [] (const juce::File& f) { return writeBinary (f, juce::PropertiesFile::storeAsBinary, 100); },
          "not well-formed" },
        { "<PROPERTIES> then 8 MB of <a>", text ("<PROPERTIES>" + juce::String::repeatedString ("<a>", (8 << 20) / 3)),
          "larger than 4 MB" },
        { "a link to /dev/zero", [] (const juce::File& f) { return juce::File ("/dev/zero").createSymbolicLink (f, true); },
          "not a regular file", false, false },
        { "another root", text ("<OrvoPL7 theme=\"night\"/>"), "root is not PROPERTIES" },
        // The framework parses a value that looks like XML when it is read as
        // XML (the standalone's audio setup) and every such value at each save.
        { "a value whose entity names itself", text (properties (valueElement ("audioSetup", selfNaming))),
          "holds markup" },
        { "a value holding <?x?>y", text (properties (valueElement ("lastStateFile", "<a><?x?>y</a>"))), "holds markup" },
        // The framework allocates what a block's count says before decoding it.
        { "a state block of -1 bytes", text (properties (valueElement ("filterState", "-1."))), "declares more bytes",
          true },
        { "a state block of 512 MB in 4 characters", text (properties (valueElement ("filterState", "536870912.AAAA"))),
          "declares more bytes", true },
    };
}
} // namespace hostilesettings
