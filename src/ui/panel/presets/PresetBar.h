#pragma once

#include "JuceIncludes.h"
#include "ui/panel/presets/FolderOpener.h"
#include "ui/panel/presets/PresetBrowser.h"
#include "ui/panel/presets/ProblemLine.h"
#include "ui/panel/presets/SaveDialog.h"

#include <functional>
#include <memory>

namespace qv::presets
{
class Manager;
}

namespace ui
{
/*  The preset control in the panel header: the current preset's name on a
    plate (an LCD in Vintage) that opens the browser, previous / next arrows
    that wrap, and SAVE.

    It works on the preset manager alone and polls it every 250 ms (timer on
    the message thread, no lock): a host program change, a restored state or
    a load from anywhere else reaches the plate through that poll, since
    nothing notifies the bar. It owns the browser, built on a Source of the
    manager, and the save dialog; the panel adds the browser to itself as
    its topmost child and places its card. */
class PresetBar : public juce::Component, public juce::Timer
{
public:
    /** The clickable name plate; it paints the name the bar last saw. */
    class NamePlate : public juce::Button
    {
    public:
        NamePlate();
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

        juce::String shownName;
    };

    /** The browser shows and keeps what `browserMemory` holds; a bar built
        for a new panel is given the old one's, as it finds the current
        preset in the manager. */
    explicit PresetBar (qv::presets::Manager&, std::shared_ptr<PresetBrowserMemory> browserMemory = {});
    ~PresetBar() override;

    void resized() override;

    /** The name plate's tooltip: the about text (name, version, build)
        followed by ". Browse presets". */
    void setAboutText (const juce::String& about);

    /** Loads through the manager (an index outside the list changes
        nothing there), then syncs the plate and calls onChange. A preset
        that cannot be read is reported on the browser and, while the browser
        is closed, as the notice. */
    void load (int index);
    /** Steps with wrap; with no current preset as if the first were, and
        from a user preset whose file is gone from where it stood in the
        list. A preset that cannot be read is stepped over, within one pass
        of the list, and the notice says which was skipped and why. */
    void step (int direction);

    /** What went wrong with the last load through the bar, for the panel's
        status line: shown for a few seconds (noticeTicks polls), empty
        otherwise. */
    const FileProblem& getNotice() const noexcept { return notice; }
    static constexpr int noticeTicks = 16; // four seconds of the 250 ms poll

    /** Opens the save dialog, proposing "<name> copy" for a factory preset. */
    void showSaveDialog();
    /** Writes the current sound as a user preset of this name and category
        and makes it current, or says why it could not. */
    void save (const juce::String& name, const juce::String& categoryKey);
    /** Writes over the current user preset's own file; with a factory
        preset or none current, asks for a name instead. */
    void saveInPlace();
    /** Creates the preset folder and opens it in the file browser. */
    void showFolder();
    /** Rescans the user folder and syncs the plate. */
    void rescan();

    /** Reads the manager's current preset into the plate and refreshes an
        open browser. */
    void syncPlate();
    void openBrowser();

    PresetBrowser& getBrowser() noexcept { return *browser; }
    SaveDialog* getSaveDialog() noexcept { return saveDialog.get(); }

    /** Called after every load through the bar; the panel asks the host to
        refresh its display. */
    std::function<void()> onChange;
    /** Called when the notice appears, changes or goes; the panel repaints
        its status line. */
    std::function<void()> onNoticeChange;
    /** How Show Folder opens the folder; the platform's unless replaced. */
    FolderOpener openFolder = openFolderOnDesktop;

    /** Every 250 ms: syncs the plate when the current index or name moved. */
    void timerCallback() override;

private:
    PresetBrowser::Source makeSource();
    void dialogFinished (int result);
    void showFailure (const juce::String& title, const juce::String& message);
    FileProblem loadFailure (int index) const;
    /** A load failed: the browser keeps why until a load works, and the
        notice says it where the player looks while the browser is closed. */
    void reportProblem (const FileProblem&);
    void showNotice (const FileProblem&);
    /** A save wrote this file again: whatever was said about it is past. */
    void endComplaintsAbout (const juce::File& written);
    /** A window of the bar's closed: the keyboard focus goes back to what
        had it before the window opened, or into the browser while it shows
        (else into the bar), so that its keys (Escape closing the browser)
        work on, and the editor's window has the window system's focus again
        (giveKeysBack). */
    void giveBackFocus (juce::Component* before);

    qv::presets::Manager& manager;

public:
    NamePlate namePlate;
    juce::ArrowButton previousButton, nextButton;
    juce::TextButton saveButton { "SAVE" };

private:
    std::unique_ptr<PresetBrowser> browser;
    std::unique_ptr<SaveDialog> saveDialog;
    juce::Component::SafePointer<juce::Component> focusBeforeDialog;
    int lastIndex = -2; // a value the manager never holds: the first sync always updates
    juce::String lastName;
    FileProblem notice;
    int noticeTicksLeft = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};
} // namespace ui
