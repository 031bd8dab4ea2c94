/*
 * A file chooser panel around JUCE's FileBrowserComponent, shown by launch in a non-native,
 * resizable dialog window and reporting one file, or an empty File on cancel, to onClose at most
 * once. The browser's filename box is rewired so a typed name wins over highlighted rows, Return
 * acts as the action button and a typed folder name opens that folder. Saving over an existing
 * file first goes through askToReplace, by default an OK/Cancel alert; finish guards against a
 * second report and ends the window's modal state. updateAction enables the action button only
 * while a file is named and shows New Folder only when saving into an existing folder.
 */
#include "ui/foundation/FileDialog.h"

namespace ui
{
namespace
{
// Files only, never folders, whatever the purpose.
int browsingFlags (FileDialog::Purpose purpose)
{
    using Browser = juce::FileBrowserComponent;
    return (purpose == FileDialog::Purpose::save ? Browser::saveMode : Browser::openMode) | Browser::canSelectFiles;
}

void askInAlert (juce::Component& over, const juce::File& existing, std::function<void()> replace)
{
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, TRANS ("File already exists"),
                                        TRANS ("There's already a file called: FLNM").replace ("FLNM", existing.getFullPathName())
                                            + "\n\n" + TRANS ("Are you sure you want to overwrite it?"),
                                        TRANS ("Overwrite"), TRANS ("Cancel"), &over,
                                        juce::ModalCallbackFunction::create ([replace = std::move (replace)] (int result) {
                                            // The Cancel button returns 0, so only Overwrite calls
                                            // replace.
                                            if (result != 0)
                                                replace();
                                        }));
}
} // namespace

// An empty or whitespace-only pattern becomes "*", listing every file; the browser is given the
// filter's address and reads it while it lives.
FileDialog::FileDialog (Purpose why, const juce::File& initial, const juce::String& patterns)
    : purpose (why), filter (patterns.containsNonWhitespaceChars() ? patterns : juce::String ("*"), {}, {}), browser (browsingFlags (why), initial, &filter, nullptr),
      action (browser.getActionVerb()), cancel (TRANS ("Cancel")), newFolder (TRANS ("New Folder"))
{
    // The last text editor among the browser's children is taken as the name box; without one,
    // namedFile falls back to the browser's selection.
    for (auto* child : browser.getChildren())
        if (auto* box = dynamic_cast<juce::TextEditor*> (child))
            nameBox = box;

    if (nameBox != nullptr)
    {
        // The box keeps what was typed when it loses the focus (as it does to
        // OPEN's click): the browser would put the highlighted file back.
        nameBox->onFocusLost = nullptr;
        // A name typed rules: the row highlighted, or the one still to be
        // highlighted once the folder's listing arrives, would put its own
        // name back over it.
        auto tellBrowser = std::move (nameBox->onTextChange);
        // The browser's own text handler is kept and still called after the list's selection is
        // cleared.
        nameBox->onTextChange = [this, tellBrowser] {
            if (auto* list = browser.getDisplayComponent())
                list->setSelectedFile ({});
            if (tellBrowser)
                tellBrowser();
        };
        nameBox->onReturnKey = [this] { actionClicked(); };
    }

    // The default question is a warning alert over this dialog; choose is the only caller.
    askToReplace = [this] (const juce::File& existing, std::function<void()> replace) {
        askInAlert (*this, existing, std::move (replace));
    };

    addAndMakeVisible (browser);
    addAndMakeVisible (action);
    addAndMakeVisible (cancel);
    addChildComponent (newFolder);
    // Escape presses CANCEL, which reports an empty File.
    cancel.addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));
    action.onClick = [this] { actionClicked(); };
    cancel.onClick = [this] { dismiss(); };
    newFolder.onClick = [this] { makeFolder(); };

    browser.addListener (this);
    updateAction();
}

FileDialog::~FileDialog() { browser.removeListener (this); }

void FileDialog::launch (Purpose purpose, const juce::String& title, const juce::File& initial,
                         const juce::String& patterns, juce::Component* around,
                         std::function<void (const juce::File&)> done)
{
    // Owned by the dialog window through setOwned, so it is deleted with the window.
    auto* dialog = new FileDialog (purpose, initial, patterns);
    dialog->onClose = std::move (done);
    dialog->setSize (600, 480);

    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (dialog);
    options.dialogTitle = title;
    options.dialogBackgroundColour = dialog->findColour (juce::AlertWindow::backgroundColourId);
    options.componentToCentreAround = around;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = true;
    auto* window = options.launchAsync();
    // When no window is made, no close callback is attached.
    if (window == nullptr)
        return;
    window->setResizeLimits (300, 300, 1200, 1000);
    // However the window goes (CANCEL, Escape, its close button), the caller hears once.
    juce::Component::SafePointer<FileDialog> still (dialog);
    // The SafePointer covers a dialog already deleted; when finish has already run, dismiss does
    // nothing.
    juce::ModalComponentManager::getInstance()->attachCallback (window, juce::ModalCallbackFunction::create ([still] (int) {
        if (auto* d = still.getComponent())
            d->dismiss();
    }));
}

juce::File FileDialog::namedFile() const
{
    if (nameBox == nullptr)
        return browser.getSelectedFile (0);
    const auto text = nameBox->getText();
    // The name is taken relative to the browser's current folder; a blank or whitespace-only name
    // counts as no file, which also disables the action button.
    return text.trim().isEmpty() ? juce::File() : browser.getRoot().getChildFile (text);
}

void FileDialog::dismiss() { finish ({}); }

void FileDialog::actionClicked()
{
    const auto file = namedFile();
    if (file == juce::File())
        return;
    // A named folder is opened instead of chosen, and the box is cleared so its name is not
    // applied again inside it.
    if (file.isDirectory())
    {
        browser.setRoot (file);
        if (nameBox != nullptr)
            nameBox->clear();
        updateAction();
        return;
    }
    choose (file);
}

void FileDialog::choose (const juce::File& file)
{
    if (purpose == Purpose::save && file.exists() && askToReplace)
    {
        // The answer can come after the dialog is gone, so the replace callback checks it still
        // exists.
        juce::Component::SafePointer<FileDialog> still (this);
        askToReplace (file, [still, file] {
            if (auto* d = still.getComponent())
                d->finish (file);
        });
        return;
    }
    finish (file);
}

void FileDialog::finish (const juce::File& file)
{
    // Closing runs through several routes (the action, CANCEL, Escape, the window's close), so
    // only the first one reports.
    if (finished)
        return;
    finished = true;
    // The callback is copied and called after the window leaves its modal state; exit code 1 marks
    // a chosen file and 0 a cancel.
    auto done = onClose;
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (file == juce::File() ? 0 : 1);
    if (done)
        done (file);
}

void FileDialog::updateAction()
{
    action.setEnabled (namedFile() != juce::File());
    // New Folder needs an existing folder to create into and is offered only when saving.
    newFolder.setVisible (purpose == Purpose::save && browser.getRoot().isDirectory());
}

void FileDialog::selectionChanged() { updateAction(); }

void FileDialog::fileDoubleClicked (const juce::File& file)
{
    // Double-clicked folders are left to the browser; only files are chosen.
    if (! file.isDirectory())
        choose (file);
}

void FileDialog::makeFolder()
{
    if (! browser.getRoot().isDirectory())
        return;
    auto* ask = new juce::AlertWindow (TRANS ("New Folder"), TRANS ("Please enter the name for the folder"),
                                       juce::MessageBoxIconType::NoIcon, this);
    ask->addTextEditor ("Folder Name", {}, {}, false);
    ask->addButton (TRANS ("Create Folder"), 1, juce::KeyPress (juce::KeyPress::returnKey));
    ask->addButton (TRANS ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey));
    juce::Component::SafePointer<FileDialog> still (this);
    juce::Component::SafePointer<juce::AlertWindow> asked (ask);
    // The alert deletes itself when dismissed, so the callback guards both it and the dialog with
    // SafePointers.
    ask->enterModalState (true, juce::ModalCallbackFunction::create ([still, asked] (int result) {
        if (result == 0 || still == nullptr || asked == nullptr)
            return;
        // Characters not allowed in file names are removed; a name left empty creates nothing.
        const auto name = juce::File::createLegalFileName (asked->getTextEditorContents ("Folder Name"));
        if (name.isEmpty())
            return;
        // A failed create shows a warning; the listing is refreshed either way.
        if (! still->browser.getRoot().getChildFile (name).createDirectory())
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, TRANS ("New Folder"),
                                                    TRANS ("Couldn't create the folder!"));
        still->browser.refresh();
    }),
                          true);
}

void FileDialog::resized()
{
    // The framework's dialog's layout: the buttons under the browser, the
    // action at the right.
    constexpr int buttonHeight = 26;
    auto area = getLocalBounds();
    area.removeFromTop (6);
    // At 480 pixels tall: 474 after the top gap, the browser takes 474 - 26 - 20 = 428, and the
    // remaining 46, less 10 above and below, leaves a 26-pixel button row.
    browser.setBounds (area.removeFromTop (area.getHeight() - buttonHeight - 20));
    auto buttons = area.reduced (16, 10);
    action.changeWidthToFitText (buttonHeight);
    // The action is placed rightmost with 16 extra pixels, then a 16-pixel gap, CANCEL to its
    // left, and New Folder at the far left.
    action.setBounds (buttons.removeFromRight (action.getWidth() + 16));
    buttons.removeFromRight (16);
    cancel.changeWidthToFitText (buttonHeight);
    cancel.setBounds (buttons.removeFromRight (cancel.getWidth()));
    newFolder.changeWidthToFitText (buttonHeight);
    newFolder.setBounds (buttons.removeFromLeft (newFolder.getWidth()));
}
} // namespace ui
