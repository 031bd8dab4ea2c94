#include "ui/panel/presets/PresetBar.h"

#include "state/presets/Manager.h"
#include "ui/foundation/Drawing.h"
#include "ui/foundation/Fonts.h"
#include "ui/foundation/KeysBack.h"
#include "ui/foundation/Palette.h"
#include "ui/panel/presets/FailureBox.h"
#include "ui/panel/presets/ReplaceQuestion.h"

namespace ui
{
namespace
{
const juce::String showFolderFailureTitle { "Couldn't Show the Preset Folder" };

juce::Path chevron (float cx, float cy)
{
    juce::Path path;
    path.startNewSubPath (cx - 3.5f, cy - 1.5f);
    path.lineTo (cx, cy + 2.0f);
    path.lineTo (cx + 3.5f, cy - 1.5f);
    return path;
}

juce::Colour arrowColour() { return palette().text.withAlpha ((juce::uint8) 0xCC); }
} // namespace

//==============================================================================
PresetBar::NamePlate::NamePlate() : juce::Button ("Preset") {}

void PresetBar::NamePlate::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto& p = palette();
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto font = fonts::legend (15.5f, true);

    if (p.lcdWindows)
    {
        // A lit display does not answer the mouse: it is glass, not a key.
        const auto glass = drawLcd (g, getLocalBounds().toFloat(), true);
        const juce::Rectangle<float> textArea (glass.getX() + 7.0f, glass.getY(),
                                           juce::jmax (0.0f, juce::jmax (0.0f, glass.getWidth() - 14.0f) - 14.0f),
                                           glass.getHeight());
        drawLcdText (g, shownName, textArea, font, juce::Justification::centredLeft, 0.8f, 1.0f, true);
        g.setColour (p.lcdInkDark);
        g.strokePath (chevron (glass.getRight() - 9.0f, glass.getCentreY()),
                      juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        return;
    }

    const juce::Rectangle<float> box (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f));
    g.setColour (highlighted ? p.fieldBackground.brighter (0.06f) : p.fieldBackground);
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (p.shadow.withAlpha ((juce::uint8) 0x40));
    g.fillRect (juce::Rectangle<float> (3.5f, 0.5f, juce::jmax (0.0f, w - 7.0f), 1.0f));
    g.setColour (p.outline.withMultipliedAlpha (down ? 1.0f : 0.8f));
    g.drawRoundedRectangle (box, 3.0f, 1.0f);

    g.setColour (p.text);
    g.setFont (font);
    g.drawFittedText (shownName, juce::Rectangle<int> (8, 0, juce::jmax (0, getWidth() - 30), getHeight()),
                      juce::Justification::centredLeft, 1, 0.8f);
    g.setColour (p.textDim);
    g.strokePath (chevron (w - 10.5f, h / 2.0f),
                  juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

//==============================================================================
PresetBar::PresetBar (qv::presets::Manager& m, std::shared_ptr<PresetBrowserMemory> browserMemory)
    : manager (m),
      previousButton ("Previous preset", 0.5f, arrowColour()),
      nextButton ("Next preset", 0.0f, arrowColour())
{
    browser = std::make_unique<PresetBrowser> (makeSource(), std::move (browserMemory));

    namePlate.setTooltip ("Browse presets");
    previousButton.setTooltip ("Previous preset");
    nextButton.setTooltip ("Next preset");
    saveButton.setTooltip ("Save the current sound as a user preset");

    namePlate.onClick = [this] { openBrowser(); };
    previousButton.onClick = [this] { step (-1); };
    nextButton.onClick = [this] { step (1); };
    saveButton.onClick = [this] { showSaveDialog(); };

    // Tab goes left to right: the framework orders by top edge first, and
    // the arrows sit lower in the bar than SAVE.
    int order = 0;
    for (auto* child : std::initializer_list<juce::Component*> { &namePlate, &previousButton, &nextButton, &saveButton })
    {
        addAndMakeVisible (child);
        child->setExplicitFocusOrder (++order);
    }

    syncPlate();
    startTimer (250);
}

PresetBar::~PresetBar()
{
    stopTimer();
    if (auto* parent = browser->getParentComponent())
        parent->removeChildComponent (browser.get());
    lastName = {};
    saveDialog.reset();
    browser.reset();
}

void PresetBar::setAboutText (const juce::String& about)
{
    namePlate.setTooltip (about.isEmpty() ? juce::String ("Browse presets") : about + ". Browse presets");
}

PresetBrowser::Source PresetBar::makeSource()
{
    PresetBrowser::Source s;
    s.count = [this] { return manager.getNumPresets(); };
    s.name = [this] (int i) { return manager.getPresetName (i); };
    s.isFactory = [this] (int i) { return manager.isFactoryPreset (i); };
    s.current = [this] { return manager.getCurrentIndex(); };
    s.load = [this] (int i) { load (i); };
    s.save = [this] { saveInPlace(); };
    s.saveAs = [this] { showSaveDialog(); };
    s.showFolder = [this] { showFolder(); };
    s.rescan = [this] { rescan(); };
    s.category = [this] (int i) { return manager.getPresetCategory (i); };
    s.categories = [this] {
        std::vector<PresetBrowser::Category> result;
        for (const auto& c : manager.getConfig().categories)
            result.push_back ({ c.id, c.label });
        return result;
    };
    return s;
}

//==============================================================================
void PresetBar::resized()
{
    auto area = getLocalBounds();
    saveButton.setBounds (area.removeFromRight (56).reduced (0, 2));
    area.removeFromRight (6);
    nextButton.setBounds (area.removeFromRight (18).reduced (0, 6));
    previousButton.setBounds (area.removeFromRight (18).reduced (0, 6));
    area.removeFromRight (4);
    namePlate.setBounds (area);
}

void PresetBar::timerCallback()
{
    if (noticeTicksLeft > 0 && --noticeTicksLeft == 0)
        showNotice ({});
    if (manager.getCurrentIndex() == lastIndex && manager.getCurrentName() == lastName)
        return;
    // Moved elsewhere (a host's program change): a load that worked there
    // answers an old complaint; a restored state leaves it.
    if (manager.getLoadFailure().isEmpty())
        browser->showProblem ({});
    syncPlate();
}

void PresetBar::syncPlate()
{
    lastIndex = manager.getCurrentIndex();
    lastName = manager.getCurrentName();
    if (namePlate.shownName != lastName)
        namePlate.shownName = lastName;
    namePlate.repaint();
    if (browser->isVisible())
        browser->refresh();
}

void PresetBar::openBrowser()
{
    browser->open();
}

//==============================================================================
void PresetBar::load (int index)
{
    // The reason also went to standard error.
    if (manager.loadPreset (index))
        reportProblem ({});
    else if (manager.getLoadFailure().isNotEmpty())
        reportProblem (loadFailure (index));
    syncPlate();
    if (onChange)
        onChange();
}

void PresetBar::step (int direction)
{
    const auto n = manager.getNumPresets();
    if (n <= 0)
        return;
    const auto current = manager.getCurrentIndex();
    const auto stride = direction < 0 ? n - 1 : 1; // one back, kept non-negative
    auto index = manager.neighbourOfCurrent (direction);
    FileProblem firstFailure;
    int failures = 0;

    // A preset that does not load leaves the current one current: stepping
    // from there again would try the same file for ever. Go on past it,
    // once round the list at most.
    bool landed = false;
    for (int tried = 0; tried < n && ! landed; ++tried)
    {
        if (tried > 0)
            index = (index + stride) % n;
        if (index == current && tried > 0)
            break; // round again to where it started (a list of one reloads it)
        landed = manager.loadPreset (index);
        if (! landed && failures++ == 0)
            firstFailure = loadFailure (index);
    }

    if (failures == 0)
    {
        reportProblem ({});
    }
    else if (! landed)
    {
        reportProblem (firstFailure);
    }
    else
    {
        browser->showProblem ({}); // a load worked
        showNotice ({ "Skipped", firstFailure.fileName, firstFailure.reason,
                      failures > 1 ? juce::String (failures - 1) + " more couldn't be read either." : juce::String() });
    }

    syncPlate();
    if (onChange)
        onChange();
}

FileProblem PresetBar::loadFailure (int index) const
{
    return { "Couldn't load", manager.getPresetFile (index).getFileName(), manager.getLoadFailure(), "Nothing was loaded." };
}

void PresetBar::reportProblem (const FileProblem& problem)
{
    browser->showProblem (problem);
    showNotice (browser->isVisible() ? FileProblem() : problem);
}

void PresetBar::showNotice (const FileProblem& problem)
{
    noticeTicksLeft = problem.isEmpty() ? 0 : noticeTicks;
    if (problem == notice)
        return;
    notice = problem;
    if (onNoticeChange)
        onNoticeChange();
}

void PresetBar::rescan()
{
    manager.refreshUserPresets();
    syncPlate();
}

void PresetBar::showFolder()
{
    const auto folder = manager.getUserPresetFolder();
    if (! folder.createDirectory())
    {
        showFailure (showFolderFailureTitle, "The preset folder couldn't be made:\n" + folder.getFullPathName());
        return;
    }
    if (! openFolder)
        return;
    juce::Component::SafePointer<PresetBar> safe (this);
    openFolder (folder, [safe, folder] (bool opened) {
        if (! opened && safe != nullptr)
            safe->showFailure (showFolderFailureTitle,
                               "The preset folder couldn't be opened:\n" + folder.getFullPathName());
    });
}

//==============================================================================
void PresetBar::showSaveDialog()
{
    const auto current = manager.getCurrentIndex();
    const auto proposed = SaveDialog::proposedName (manager.getCurrentName(), manager.isFactoryPreset (current));

    std::vector<PresetBrowser::Category> categories;
    for (const auto& c : manager.getConfig().categories)
        categories.push_back ({ c.id, c.label });

    focusBeforeDialog = juce::Component::getCurrentlyFocusedComponent();
    saveDialog.reset();
    saveDialog = std::make_unique<SaveDialog> (proposed, std::move (categories), manager.getCurrentCategory(),
                                               getTopLevelComponent());

    // The callback acts only for the dialog it was made for: a dialog that a
    // newer one replaced must not save what the newer one shows.
    juce::Component::SafePointer<PresetBar> safe (this);
    juce::Component::SafePointer<SaveDialog> dialog (saveDialog.get());
    saveDialog->enterModalState (true, juce::ModalCallbackFunction::create ([safe, dialog] (int result) {
                                     if (safe != nullptr && dialog != nullptr && safe->saveDialog.get() == dialog.getComponent())
                                         safe->dialogFinished (result);
                                 }),
                                 false);
}

void PresetBar::dialogFinished (int result)
{
    saveDialog->setVisible (false);
    giveBackFocus (focusBeforeDialog.getComponent());
    const auto typed = saveDialog->getTypedName();
    const auto name = typed.trim();
    const auto category = saveDialog->getCategoryKey();

    // An empty or all-blank name is no answer: the dialog just closes.
    if (result != SaveDialog::saveResult || name.isEmpty())
        return;

    // Asked before the file is looked for: "???" maps to the hidden
    // ".orvo", and the question would be about that.
    if (const auto named = qv::presets::Manager::checkName (name); named.failed())
    {
        showFailure (SaveDialog::failureTitle, named.getErrorMessage());
        return;
    }

    // Every file that exists is asked about, the current preset's own
    // included: the dialog proposes the current name, so a Save there would
    // otherwise write over the preset without a word. Saving in place
    // without the question is the browser's Save alone. The question names
    // the preset as it is listed: "..Pad" would replace "Pad".
    const auto file = manager.fileForName (name);
    if (file.existsAsFile())
    {
        juce::Component::SafePointer<PresetBar> safe (this);
        juce::Component::SafePointer<juce::Component> before (juce::Component::getCurrentlyFocusedComponent());
        replacequestion::show (file.getFileNameWithoutExtension(), getTopLevelComponent(),
                               juce::ModalCallbackFunction::create ([safe, before, name, category] (int answer) {
                                   if (safe == nullptr)
                                       return;
                                   safe->giveBackFocus (before.getComponent());
                                   if (answer == 1)
                                       safe->save (name, category);
                               }));
        return;
    }
    save (name, category);
}

void PresetBar::save (const juce::String& name, const juce::String& categoryKey)
{
    const auto file = manager.fileForName (name);
    if (const auto saved = manager.saveUserPreset (name, categoryKey); saved.failed())
        showFailure (SaveDialog::failureTitle, saved.getErrorMessage());
    else
        endComplaintsAbout (file);
    syncPlate();
}

void PresetBar::saveInPlace()
{
    const auto current = manager.getCurrentIndex();
    if (current < 0 || manager.isFactoryPreset (current))
    {
        // No file of its own to write: a name has to be chosen, and a file
        // of that name is only replaced after asking.
        showSaveDialog();
        return;
    }
    const auto file = manager.getPresetFile (current);
    if (const auto saved = manager.saveCurrentUserPreset(); saved.failed())
        showFailure (SaveDialog::failureTitle, saved.getErrorMessage());
    else
        endComplaintsAbout (file);
    syncPlate();
}

void PresetBar::endComplaintsAbout (const juce::File& written)
{
    // Every file a complaint names lies in the one preset folder, so its
    // name is enough to know it.
    const auto name = written.getFileName();
    if (browser->getFileProblem().fileName == name)
        browser->showProblem ({});
    if (notice.fileName == name)
        showNotice ({});
}

void PresetBar::showFailure (const juce::String& title, const juce::String& message)
{
    // Centred over the editor, as the save dialog is: centred on the bar, at
    // the top of the editor, half the box rose over the window's title bar.
    juce::Component::SafePointer<PresetBar> safe (this);
    juce::Component::SafePointer<juce::Component> before (juce::Component::getCurrentlyFocusedComponent());
    failurebox::show (title, message, getTopLevelComponent(), [safe, before] {
        if (safe != nullptr)
            safe->giveBackFocus (before.getComponent());
    });
}

void PresetBar::giveBackFocus (juce::Component* before)
{
    juce::Component* target = this;
    if (before != nullptr && before->isShowing())
        target = before;
    else if (browser->isShowing())
        target = browser.get();
    // At once, so that a window opened next knows where the keys were; and
    // again once this one has gone, with the window system's focus.
    target->grabKeyboardFocus();
    giveKeysBack (target, *this);
}
} // namespace ui
