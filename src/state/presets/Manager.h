#pragma once

#include "JuceForward.h"
#include "state/presets/Config.h"
#include "state/presets/FileStamp.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace qv::presets
{
/*  The preset list and the current preset.

    The list is the instrument's factory presets, then the user's preset
    files in natural name order (letter case ignored, "Pad 2" before
    "Pad 10"; names alike but for case in the order of their characters).
    Loading applies a preset's extras first, then returns every
    parameter that presets hold to its default, then sets the preset's values
    exactly: the 0..1 value goes through the host path so a host sees the
    change, and the real value is stored bit for bit into the raw value the
    engine reads. A stored 0..1 value is checked against its real value, and
    every value the parameter cannot hold is reported, one line each on
    standard error (the first few of one preset, then a count of the rest:
    state/Complaints.h), and listed in the problem ids.

    The current preset's name travels in the parameter tree's state as
    "presetName", so it is saved with the plug-in state. A user preset stays
    current by its file, so a rescan or a save never leaves the index
    pointing at another preset.

    The user folder is listed when something first asks for the list (a
    host's program list, the preset arrows, the browser, a restored state
    naming a user preset), not when the manager is built: a library of a
    hundred thousand presets cost every instance seconds before it could
    play. A file's category is read when it is first asked for (the
    browser asks for all of them), and a rescan or a save, which list the
    folder again, read again only the files written since.

    Runs on the message thread or whichever thread a host changes programs
    on, one call at a time; the audio thread never calls it and sees its work
    only through the parameters' atomics and the extras' own atomics. It
    writes "presetName" under the configuration's state lock, which the state
    save holds while it copies the tree on the host's thread. */
class Manager
{
public:
    using HostValues = std::map<juce::String, float>;

    Manager (juce::AudioProcessorValueTreeState& tree, Config config, const std::vector<Preset>& factory);

    const Config& getConfig() const noexcept { return config; }

    //==============================================================================
    // The list: factory presets at 0 .. F-1, user files at F .. F+U-1.
    int getNumPresets() const { return getNumFactoryPresets() + getNumUserPresets(); }
    int getNumFactoryPresets() const noexcept { return (int) factoryPresets.size(); }
    int getNumUserPresets() const { return userList().files.size(); }
    bool isFactoryPreset (int index) const noexcept { return index >= 0 && index < getNumFactoryPresets(); }

    /** The factory name, the user file's name without extension, or empty. */
    juce::String getPresetName (int index) const;
    /** The factory category, the user file's "category", or empty. */
    juce::String getPresetCategory (int index) const;
    /** The user file of an index, or a default File for any other index. */
    juce::File getPresetFile (int index) const;

    const std::vector<Preset>& getFactoryPresets() const noexcept { return factoryPresets; }
    const juce::Array<juce::File>& getUserFiles() const { return userList().files; }

    /** Rescans the user preset folder; a file written since its category was
        read is read again when next asked for. A
        current user preset keeps its file: its index follows it, or becomes
        -1 when the file is gone. Tells the host when the list changed. */
    void refreshUserPresets();

    /** The preset a step from the current one reaches, round the list: the
        next index (direction > 0) or the previous one; with no current
        preset, as if the first were current. A user preset whose file a
        rescan found gone keeps the place its name held in the list's order,
        and the step goes to the first preset listed after that place, or
        the last one before it. -1 when the list is empty. */
    int neighbourOfCurrent (int direction) const;

    /** The folder that holds the user's preset files (not created here). */
    juce::File getUserPresetFolder() const;

    /** The file a preset of this name is stored in: the name made a file
        name (trimmed, legal, not hidden, cut to the bytes a file name
        takes), plus the extension. Where the file system ignores letter
        case, an existing file of that name in any case is returned, so
        saving over a preset writes the same file. */
    juce::File fileForName (const juce::String& name) const;

    //==============================================================================
    /** Applies the preset at the index and makes it current, then tells the
        host the program changed. An index outside the list changes nothing.
        A user file that does not read as a preset changes nothing either and
        is reported on standard error. Returns whether the preset was applied. */
    bool loadPreset (int index);
    /** Why the last load of a user file applied nothing, in a few words ("it
        is not well-formed XML"), for the editor to show; empty once a load
        applied its preset. */
    juce::String getLoadFailure() const;

    /** Sets values as loading does: each held parameter to its default, then
        the values in order, migrated first when version >= 0, checked against
        hosts (0..1 values by id) when given. Refills the problem ids. */
    void applyValues (Values values, int version, const HostValues* hosts);

    //==============================================================================
    /** Writes the current state as the user preset file fileForName gives,
        with the category id (left out when empty), rescans, and makes the
        written preset current. Fails, changing nothing, when the name makes
        no file name (checkName), when the folder or the file cannot be
        written, or when the file exists and is write-protected; the error
        message says which, for the player to read, and names the name, the
        folder or the file. */
    juce::Result saveUserPreset (const juce::String& name, const juce::String& categoryId);

    /** Whether saveUserPreset can name a file after this name: fails, with
        the message to show, when the name is blank or nothing of it is
        left once made a file name. */
    static juce::Result checkName (const juce::String& name);

    /** Writes the current state over the current user preset's own file,
        keeping its name and category, and rescans. Saving by name instead
        would write the file the name maps to, which for "Bass #1.orvo" is
        another preset's "Bass 1.orvo". Fails, changing nothing, when no user
        preset is current or the file cannot be written or is
        write-protected; the error message says why. */
    juce::Result saveCurrentUserPreset();

    //==============================================================================
    // The current preset. The state restore sets these from a saved state,
    // possibly on a host's thread while the editor reads them on its clock.
    int getCurrentIndex() const noexcept { return currentIndex.load(); }
    juce::String getCurrentName() const;
    juce::String getCurrentCategory() const;

    /** Makes the preset of this name current without applying anything, as a
        restored state names it: the first index whose name matches exactly
        (factory before user), else -1 with an empty category. Does not write
        "presetName" (the restored state carries it). */
    void selectByName (const juce::String& name);

    /** The ids whose checks failed in the last preset load or state restore. */
    const juce::StringArray& getProblemIds() const noexcept { return problemIds; }
    void setProblemIds (const juce::StringArray& ids) { problemIds = ids; }

    /** The real value every parameter had when the manager was built. */
    const std::map<juce::String, float>& getDefaultValues() const noexcept { return defaultValues; }

private:
    /** A user file's category, once read. */
    struct Category
    {
        bool read = false;
        juce::String text;
        FileStamp stamp;            // the file's, just before it was read
        std::int64_t readAtNs = 0;
    };
    /** The user files in list order, their names, and the categories read so far. */
    struct UserList
    {
        juce::Array<juce::File> files;
        juce::StringArray names;          // without the extension
        std::vector<Category> categories; // read when first asked for
    };

    /** The list, made on first need. */
    const UserList& userList() const;
    /** Lists the folder afresh, keeping the categories of the files that
        were not written since they were read; the caller holds listingLock. */
    void listUserFiles() const;
    /** Whether a listing could hold a preset of this name: its file is there. */
    bool mayBeListed (const juce::String& name) const;

    bool includes (const juce::String& id) const;
    bool applyUserFile (const juce::File& file, juce::String& whyNot);
    void setCurrentNames (const juce::String& name, const juce::String& category);
    void makeCurrent (int index, const juce::String& name, const juce::String& category, const juce::File& file);
    /** Writes "presetName" into the state, under the configuration's state lock. */
    void writePresetName();
    void findCurrentFileAgain();
    void tellHostProgramsChanged();

    juce::AudioProcessorValueTreeState& tree;
    Config config;
    std::vector<Preset> factoryPresets;
    // Filled on first need by whichever caller needs it; the lock keeps two
    // threads (a host's restore, the editor's clock) from listing at once,
    // and guards the categories, which fill as they are asked for.
    mutable std::mutex listingLock;
    mutable std::atomic<bool> listed { false };
    mutable UserList users;
    std::map<juce::String, float> defaultValues;
    juce::StringArray problemIds;

    // Written by one caller at a time; the lock lets the editor copy the
    // strings while a host's restore rewrites them on another thread.
    std::atomic<int> currentIndex { 0 };
    mutable juce::SpinLock currentLock;
    juce::String currentName { "Init" };
    juce::String currentCategory;
    juce::File currentFile; // the current user preset's file, or none
    juce::String loadFailure;

    JUCE_DECLARE_NON_COPYABLE (Manager)
};
} // namespace qv::presets
