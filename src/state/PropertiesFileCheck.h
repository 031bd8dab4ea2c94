#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

/*  JUCE's PropertiesFile reads its file with the framework's own parser and
    its own idea of a value: a named pipe in the file's place blocks the open
    for ever, an entity that names itself overflows the stack, "<?x?>y" in the
    root spins for ever, bytes that are not UTF-8 hide markup from any other
    reader, a value held as text or as an element is turned into a line by a
    writer that crashes on some of them, a value the framework reads as a
    number or a block of bytes can make it allocate without bound or work for
    minutes, and its save parses every value that looks like markup. So the
    framework never reads or writes a settings file at all. The two settings
    files the instrument keeps through it (the editor's theme and help; the
    standalone application's window, audio setup and state) are read here
    once, through the guarded reader (state/XmlReading.h), and:
    - refused whole when they are not a regular file within the reader's
      bound, not UTF-8 text, not a document the reader reads, or not rooted
      in PROPERTIES;
    - otherwise each value the program uses (a Layout says which keys those
      are, and their shapes) is kept when it is of its shape and left out
      alone when not, with a line; other keys are left out;
    - what is kept is written back in the framework's own form by our own
      writer (state/PlainTree.h) when the file is not already that, and
      replaced atomically (a sibling file renamed over it, its mode kept;
      through a link to its target, so the link stays).
    The framework is then handed a Settings: a PropertiesFile without a file,
    holding the values read, whose saves go through the same writer to the
    same file. A file swapped in after the check is never read, and whatever
    the program saves reads back as it was saved, byte for byte.

    A refused file is renamed beside itself with ".refused" appended
    (replacing an older one), so the defaults are used now and the next start
    finds no file. A file that can be neither set aside nor written back is
    never written: its Settings keeps the values until the program ends.
    Each complaint is one line on standard error, said once per file as it
    stands for as long as the process runs.

    Everything a program can save stays in these shapes and, all together,
    within the reader's bound: the state block is the instrument's own save
    (at most half that bound, so under three quarters of it in base64), a
    path at most maxPathLength characters, the audio setup at most
    maxDeviceSetupBytes as written.

    Call from one thread at a time (the message thread, or a test). */

namespace qv::propertiesfile
{
/** What a value the program uses must look like. */
enum class ValueShape
{
    shortText,   ///< at most maxShortTextLength characters, no control characters, no markup
    path,        ///< absolute (from "/"), at most maxPathLength characters of any kind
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
/** A path the system can open is shorter (PATH_MAX is 4096 bytes). */
inline constexpr int maxPathLength = 4096;
/** Half the reader's bound (what the instrument's save keeps to), and the
    block's own nine bytes around the text. */
extern const size_t maxStateBlockBytes;
/** Channel masks are written a binary digit a channel, and read in time
    that grows with the square of their length. */
inline constexpr int maxChannelDigits = 256;
/** The audio setup as written in the file, device names and every MIDI
    input the framework lists included: ALSA names a port in at most 63
    bytes, so this holds more than ten thousand inputs. */
inline constexpr size_t maxDeviceSetupBytes = 1024 * 1024;

/** A settings file as read here. */
struct Reading
{
    bool present = false;             ///< something is in the file's place
    juce::String whyRefused;          ///< in a few words; empty when it is read
    juce::StringPairArray values { false }; ///< the values kept, as the framework holds them
    juce::StringArray leftOut;        ///< for each value of the program's left out: why, in a few words
    juce::MemoryBlock bytes;          ///< the file as it was read
    juce::MemoryBlock canonical;      ///< the values kept, as our writer writes them
};

/** Reads `file` as above, changing nothing. */
Reading read (const juce::File& file, const Layout& layout);

/** Why `file` is refused whole, in a few words; empty when it is read (also
    when there is no file at all). */
juce::String whyRefused (const juce::File& file, const Layout& layout);

/** The document our writer writes for `values`: the layout's keys among
    them, in their order, each rebuilt as the check rebuilds it. A value out
    of its shape is left out, and said in `leftOut`. read() gives back
    exactly the values written. */
juce::MemoryBlock document (const juce::StringPairArray& values, const Layout& layout,
                            juce::StringArray* leftOut = nullptr);

/** Reads `file`, moves a refused one aside or writes an accepted one back
    in canonical form, saying what went wrong on standard error after `maker`
    (as "Quorvane: "), one line for a refused file and one for each value
    left out. True when the file is ours to write (in our form, or nothing
    left in its place); false when it must not be touched (refused and still
    there, or accepted and not written back). `kept` gets the values kept. */
bool checkOrSetAside (const juce::File& file, const char* maker, const Layout& layout,
                      juce::StringPairArray* kept = nullptr);

/** The settings object a program hands the framework: a PropertiesFile that
    never reads a file (its own file is none), holding the values the check
    read, whose saves write `document` of its values to the settings file
    atomically. Saved as the framework's own saves: `millisecondsBeforeSaving`
    after a change, when asked, and when it is deleted. The framework's own
    save and saveIfNeeded are not virtual: called through a PropertiesFile
    they write nothing and report so; the framework's application only sets
    values and deletes its settings, and the editor calls these. */
class Settings : public juce::PropertiesFile
{
public:
    /** `saveTo` empty: nothing is ever written; the values last until the
        program ends. */
    Settings (const juce::File& saveTo, const char* maker, const Layout& layout, const Options& given,
              const juce::StringPairArray& values);
    ~Settings() override;

    /** Writes the values to the file now; false when it could not. */
    bool save();
    bool saveIfNeeded();
    /** The settings file saves go to (a link, not its target), or none. */
    const juce::File& getFile() const noexcept { return settingsFile; }

protected:
    void propertyChanged() override;

private:
    struct DelayedSave : juce::Timer
    {
        explicit DelayedSave (Settings& s) : settings (s) {}
        void timerCallback() override { settings.saveIfNeeded(); }
        Settings& settings;
    };

    juce::File settingsFile;
    const char* maker;
    Layout layout;
    Options savingOptions;
    DelayedSave delayedSave { *this };
};

/** The file checked (checkOrSetAside) and handed to the framework as a
    Settings with `options` (the file, when the check refused it but could
    not move it, or could not write it back, as none). */
std::unique_ptr<Settings> open (const juce::File& file, const char* maker, const Layout& layout,
                                const juce::PropertiesFile::Options& options);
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
    the file itself. Writing replaces the target and leaves the link. */
juce::File linkTarget (const juce::File& file);

/** The name a refused file is moved to: the file's own with ".refused" appended. */
juce::File setAsideName (const juce::File& file);

/** A seam for tests: `hook` is called with the file each time the check has
    read it, before anything is done with what it read, so that a test can
    put other bytes in its place. Empty: none. */
void afterEachReadForTests (std::function<void (const juce::File&)> hook);
} // namespace qv::propertiesfile
