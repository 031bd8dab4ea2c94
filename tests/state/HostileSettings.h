#pragma once

#include "JuceIncludes.h"

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <string>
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
    bool oneValue = false;       // only the value is left out: the file is kept, and written back without it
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
        // XML (the standalone's audio setup), and its own save parsed every
        // such value. Each is in a key of either file; a path may be named
        // anything, so there it is only a name.
        { "a value whose entity names itself",
          text (properties (valueElement ("audioSetup", selfNaming) + valueElement ("theme", selfNaming))), "holds markup",
          false, true, true },
        { "a value holding <?x?>y",
          text (properties (valueElement ("audioSetup", "<a><?x?>y</a>") + valueElement ("lastStateFile", "/tmp/<a><?x?>y</a>")
                            + valueElement ("help", "<a><?x?>y</a>"))),
          "holds markup", false, true, true },
        // The framework allocates what a block's count says before decoding it.
        { "a state block of -1 bytes", text (properties (valueElement ("filterState", "-1."))), "declares more bytes",
          true, true, true },
        { "a state block of 512 MB in 4 characters", text (properties (valueElement ("filterState", "536870912.AAAA"))),
          "declares more bytes", true, true, true },
    };
}
/** Contents that the guarded reader once passed and the framework's own
    reader then took otherwise: a value held as text or an element, bytes
    that are not UTF-8 (the framework's iterator steps over what a lead byte
    announces, so markup behind them reaches one reader only), and a value
    the framework reads slowly. Each names the file that uses the key; in the
    other file the key is not used, and is left out. */
struct Disagreement
{
    const char* name;
    std::function<bool (const juce::File&)> place;
    const char* reason;  // what the line on standard error says of it
    bool editorFile;     // refused (or its value left out) in the editor's file
    bool ownFile;        // refused (or its value left out) in the standalone application's own file
    bool oneValue = false; // only the value is left out: the file is kept, and written back without it
};

inline bool writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    return file.replaceWithData (bytes.getData(), bytes.getSize());
}

/** Text with raw bytes in it: each `@` in `text` stands for the next of `raw`. */
inline juce::MemoryBlock withBytes (const std::string& text, const std::vector<unsigned char>& raw)
{
    // Built whole, then copied once: a block grown a byte at a time
    // reallocates at every byte, and under AddressSanitizer the 100 KB cases
    // took minutes.
    std::string out (text);
    size_t next = 0;
    for (auto& c : out)
        if (c == '@' && next < raw.size())
            c = static_cast<char> (raw[next++]);
    return juce::MemoryBlock (out.data(), out.size());
}

inline std::vector<Disagreement> disagreements()
{
    const auto text = [] (juce::String t) { return [t] (const juce::File& f) { return writeText (f, t); }; };
    const auto bytes = [] (juce::MemoryBlock b) { return [b] (const juce::File& f) { return writeBytes (f, b); }; };
    const juce::String markup = "<a>t<b><c/></b></a>";
    std::string ffRun (100 * 1024, '@');
    std::string nested;
    for (int i = 0; i < 200000; ++i)
        nested += "<a>";
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", "ALSA");
    setup.setAttribute ("audioDeviceInChans", juce::String::repeatedString ("1", 1000000));
    return {
        { "a state block held as text", text (properties ("<VALUE name=\"filterState\">-1.</VALUE>")), "not held in val",
          false, true, true },
        { "text then an element in a value", text (properties ("<VALUE name=\"theme\">" + markup + "</VALUE>")),
          "not held in val", true, false, true },
        { "text then an element in val",
          text (properties (valueElement ("theme", markup) + valueElement ("lastStateFile", "/tmp/" + markup))), "holds markup",
          true, false, true },
        { "two 0xFF bytes hiding <?x?>y", bytes (withBytes ("<PROPERTIES><!--@@--><!-- <?x?>y --></PROPERTIES>", { 0xFF, 0xFF })),
          "not UTF-8", true, true },
        { "two 0xFF bytes hiding 200,000 nested elements",
          bytes (withBytes ("<PROPERTIES><!--@@--><!-- " + nested + " --></PROPERTIES>", { 0xFF, 0xFF })), "not UTF-8",
          true, true },
        { "100 KB of 0xFF in a comment",
          bytes (withBytes ("<PROPERTIES><!--" + ffRun + "--><VALUE name=\"theme\" val=\"night\"/></PROPERTIES>",
                            std::vector<unsigned char> (ffRun.size(), 0xFF))),
          "not UTF-8", true, true },
        { "0xCB then < in a value",
          bytes (withBytes ("<PROPERTIES><VALUE name=\"theme\" val=\"@<b\"/><VALUE name=\"lastStateFile\" val=\"@<b\"/></PROPERTIES>",
                            { 0xCB, 0xCB })),
          "not UTF-8", true, true },
        { "a Latin-1 path", bytes (withBytes ("<PROPERTIES><VALUE name=\"lastStateFile\" val=\"/home/j@r@me/x.xml\"/></PROPERTIES>", { 0xE9, 0xF4 })),
          "not UTF-8", true, true },
        { "an overlong < in a comment", bytes (withBytes ("<PROPERTIES><!-- @@?x?>y --></PROPERTIES>", { 0xC0, 0xBC })),
          "not UTF-8", true, true },
        { "an audio setup with a channel mask of a million digits",
          text (properties ("<VALUE name=\"audioSetup\">" + setup.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                            + "</VALUE>")),
          "channel mask", false, true, true },
    };
}
} // namespace hostilesettings
