#pragma once

#include "JuceIncludes.h"

#include <functional>

namespace ui
{
/** The dialog that picks one file to open or to save: the framework's file
    browser with OPEN (or SAVE) and CANCEL under it, whose button takes the
    file named in the box as the box reads when it is clicked.

    The framework's own dialog put the highlighted file back into the box
    whenever the box lost the focus, and so whenever OPEN was clicked: a
    name typed there, then OPEN, opened the highlighted file (the last one
    used, which the dialog starts on) and said nothing. It also put the
    highlighted file back once the folder's listing arrived, over whatever
    had been typed by then, and greyed OPEN out for a name that is not
    there. Here a name typed stays until a row is clicked, and OPEN hands on
    whatever the box names, for the caller to load or to say why it cannot.
    A folder named is opened instead; a file to be saved over is saved over
    only once the player agreed.

    Message thread only. `launch` shows it in a modal window of its own that
    needs no modal loop; tests build the component alone and drive it. */
class FileDialog : public juce::Component, private juce::FileBrowserListener
{
public:
    enum class Purpose
    {
        open,
        save
    };

    /** Starts in the folder of `initial`, with its name in the box (or in
        `initial` itself when that is a folder). `patterns` filters the list
        ("*.state;*.xml"; empty: every file). */
    FileDialog (Purpose, const juce::File& initial, const juce::String& patterns);
    ~FileDialog() override;

    /** Called once, with the file chosen, or with juce::File() when the
        dialog was left without one. Set before the dialog is shown. */
    std::function<void (const juce::File&)> onClose;

    /** Asks whether an existing file is to be saved over, calling `replace`
        if so; the default asks in an alert window. */
    std::function<void (const juce::File& existing, std::function<void()> replace)> askToReplace;

    /** Shows the dialog in a window titled `title`, centred on `around`
        (the screen when null), modal without a loop; `done` is its onClose. */
    static void launch (Purpose, const juce::String& title, const juce::File& initial, const juce::String& patterns,
                        juce::Component* around, std::function<void (const juce::File&)> done);

    /** The file the box names: a name in the folder shown, or a whole path. */
    juce::File namedFile() const;

    juce::FileBrowserComponent& getBrowser() noexcept { return browser; }
    /** The browser's file name box (null only if the framework had none). */
    juce::TextEditor* getNameBox() const noexcept { return nameBox; }
    juce::TextButton& getActionButton() noexcept { return action; }
    juce::TextButton& getCancelButton() noexcept { return cancel; }

    /** Ends the dialog with no file, as CANCEL, Escape or the window's close button do. */
    void dismiss();

    void resized() override;

private:
    void actionClicked();
    void choose (const juce::File&);
    void finish (const juce::File&);
    void updateAction();
    void makeFolder();

    void selectionChanged() override;
    void fileClicked (const juce::File&, const juce::MouseEvent&) override {}
    void fileDoubleClicked (const juce::File&) override;
    void browserRootChanged (const juce::File&) override { updateAction(); }

    const Purpose purpose;
    juce::WildcardFileFilter filter;
    juce::FileBrowserComponent browser;
    juce::TextEditor* nameBox = nullptr;
    juce::TextButton action, cancel, newFolder;
    bool finished = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileDialog)
};
} // namespace ui
