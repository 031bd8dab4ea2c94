#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <memory>
#include <vector>

/*  JUCE's PropertiesFile reads its file with the framework's own parser and
    its own idea of a value: a named pipe in the file's place blocks the open
    for ever, an entity that names itself overflows the stack, "<?x?>y" in the
    root spins for ever, bytes that are not UTF-8 hide markup from any other
    reader, a value held as text or as an element is turned into a line by a
    writer that crashes on some of them, and a value the framework reads as a
    number or a block of bytes can make it allocate without bound or work for
    minutes. So the framework never parses a byte the instrument did not
    write. The two settings files the instrument uses through it (the
    editor's theme and help; the standalone application's window, audio
    setup and state) are read here once, through the guarded reader
    (state/XmlReading.h), and:
    - refused whole when they are not a regular file within the reader's
      bound, not UTF-8 text, not a document the reader reads, not rooted in
      PROPERTIES, or when a value the program uses is not of the shape it
      uses (a Layout says which keys those are, and their shapes);
    - otherwise written back in the framework's own form by our own writer
      (state/PlainTree.h), holding only the values the program uses, each
      rebuilt from what was read, and replaced atomically (a sibling file
      renamed over it; through a link to its target, so the link stays). A
      file already in that form (as the framework saves what it was handed)
      is left untouched.
    A refused file is renamed beside itself with ".refused" appended
    (replacing an older one), so the defaults are used now and the next start
    finds no file. A file that can be neither set aside nor written back is
    never given to the framework: the caller hands it the values kept, without
    a file (withoutFile). Each complaint is one line on standard error, said
    once per file as it stands for as long as the process runs.

    Everything the framework can write back at quit stays in these shapes
    and, all together, well within the reader's bound: the state block is
    the instrument's own save (at most half that bound, so under three
    quarters of it in base64), the audio setup is the one handed over, and
    other keys are left out here.

    Call from one thread at a time (the message thread, or a test). */

namespace qv::propertiesfile
{
/** What a value the program uses must look like. */
enum class ValueShape
{
    shortText,   ///< at most maxShortTextLength characters, no control characters, no markup
    path,        ///< at most maxPathLength characters, no control characters, no markup
    integer,     ///< an int, written in decimal
    stateBlock,  ///< a block of bytes in the framework's base64 form, within maxStateBlockBytes
    deviceSetup  ///< one DEVICESETUP element with the audio device manager's attributes, bounded
};

struct Key
{
    const char* name;
    ValueShape shape;
};

/** The keys a settings file keeps; any other is left out. */
using Layout = std::vector<Key>;

/** The editor's file: "theme" and "help". */
const Layout& editorSettings();
/** The standalone application's own file: "windowX", "windowY",
    "shouldMuteInput", "lastStateFile", "filterState" and "audioSetup". */
const Layout& standaloneSettings();

inline constexpr int maxShortTextLength = 64;
inline constexpr int maxPathLength = 4096;
/** Half the reader's bound (what the instrument's save keeps to), and the
    block's own nine bytes around the text. */
inline constexpr size_t maxStateBlockBytes = 2 * 1024 * 1024 + 9;
/** Channel masks are written a binary digit a channel. */
inline constexpr int maxChannelDigits = 256;
/** A device's or a MIDI port's name or identifier. */
inline constexpr int maxNameLength = 256;
inline constexpr int maxMidiInputs = 64;

/** A settings file as read here. */
struct Reading
{
    bool present = false;             ///< something is in the file's place
    juce::String whyRefused;          ///< in a few words; empty when it is read
    juce::StringPairArray values { false }; ///< the values kept, as the framework holds them
    juce::MemoryBlock bytes;          ///< the file as it was read
    juce::MemoryBlock canonical;      ///< the values kept, as our writer writes them
};

/** Reads `file` as above, changing nothing. */
Reading read (const juce::File& file, const Layout& layout);

/** Why the framework must not read `file`, in a few words; empty when it
    may (also when there is no file at all). */
juce::String whyRefused (const juce::File& file, const Layout& layout);

/** Reads `file`, moves a refused one aside or writes an accepted one back
    in canonical form, saying what went wrong on standard error after `maker`
    (as "Quorvane: "). True when the framework may now read the file (it is
    ours, or nothing is left in its place); false when it must not (refused
    and still there, or accepted and not written back): the caller then
    gives the framework `kept` without a file. */
bool checkOrSetAside (const juce::File& file, const char* maker, const Layout& layout,
                      juce::StringPairArray* kept = nullptr);

/** Forgets which complaints were said, so that each is said again at the
    next meeting of its file. For a process that meets thousands of
    unrelated files at one path, one after another (a fuzz target), whose
    memory of them would otherwise grow with every one. */
void forgetComplaintsSaid();

/** A properties file that reads and saves nothing, holding `values`. */
std::unique_ptr<juce::PropertiesFile> withoutFile (const juce::PropertiesFile::Options& options,
                                                   const juce::StringPairArray& values);

/** The file a settings file's bytes live in: a link's final target (users
    keep their settings in version-controlled folders and link to them), or
    the file itself. The framework is handed this one, so that its save
    replaces the target and leaves the link. */
juce::File linkTarget (const juce::File& file);

/** The name a refused file is moved to: the file's own with ".refused" appended. */
juce::File setAsideName (const juce::File& file);
} // namespace qv::propertiesfile
