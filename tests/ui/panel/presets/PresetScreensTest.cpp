// The preset bar and the open browser drawn in each theme, as the panel
// holds them: the images go to /tmp/presets-<theme>-*.png for a look, and
// the test checks what a player must see in them.

#include "ui/foundation/DefaultLookAndFeel.h"
#include "ui/panel/OrvoEditor.h"
#include "ui/panel/presets/PresetBarRig.h"

#include <map>

namespace preset_screens_test
{

using namespace presetbarrig;

class PresetScreens : public BarFixture, public ::testing::WithParamInterface<ui::ThemeName>
{
protected:
    /** Applies the theme under test; returns its name for the images. */
    juce::String applyTheme()
    {
        if (GetParam() == ui::ThemeName::Vintage)
            OrvoEditor::installVintageCharacter();
        ui::setTheme (GetParam());
        theme.look.applyPalette();
        ui::setVintageCharacter (nullptr);
        return ui::themeSettingText (GetParam());
    }

    /** A stand-in for the panel: the bar in the header, the browser on top. */
    void placeInPanel()
    {
        panel.setLookAndFeel (&theme.look);
        panel.setSize (1280, 560);
        placeBar (panel, *bar);
    }

    void TearDown() override
    {
        panel.setLookAndFeel (nullptr);
        BarFixture::TearDown();
    }

    juce::Component panel;
};

TEST_P (PresetScreens, TheBarAndTheOpenBrowserShowTheCurrentPresetInEveryTheme)
{
    const auto themeName = GetParam();
    const auto label = applyTheme();
    const auto& p = ui::palette();

    writePreset ("My Warm Pad", "pads");
    writePreset ("Odd One", "");
    build();
    bar->load (1); // Nylon
    placeInPanel();
    auto& browser = bar->getBrowser();

    const auto barImage = uirig::render (*bar, p.background, 2.0f);
    uirig::savePng (barImage, "presets-" + label + "-bar.png");
    // The name is drawn: ink of the plate's text colour inside the plate.
    const auto ink = themeName == ui::ThemeName::Vintage ? p.lcdInkDark : p.text;
    EXPECT_GT (uirig::countNear (barImage, ink, 40, { 14, 6, 300, 40 }), 40) << label;

    bar->openBrowser();
    ASSERT_TRUE (browser.isVisible());
    const auto image = uirig::render (panel, p.background);
    uirig::savePng (image, "presets-" + label + "-browser.png");
    panel.setLookAndFeel (nullptr);

    // The card is the theme's background; Nylon's row is marked as current.
    EXPECT_GT (uirig::countNear (image, p.background, 3, { 390, 460, 8, 20 }), 100) << label;
    const auto mark = themeName == ui::ThemeName::Vintage ? p.keyDown : p.accent;
    const auto list = browser.factoryList->getBounds();
    EXPECT_GT (uirig::countNear (image, mark, 30, list), 1000) << label << ": the current row";
    // The page behind is dimmed outside the card.
    EXPECT_NE (image.getPixelAt (100, 300), p.background) << label;
    panel.removeChildComponent (&browser);
}

TEST_P (PresetScreens, TheSaveDialogALoadFailureAndTheAboutTextInEveryTheme)
{
    const auto label = applyTheme();
    // The desktop's windows (the dialog, its list) take the editors' look.
    juce::SharedResourcePointer<ui::DefaultLookAndFeel> editorsLook;
    editorsLook->lookAndFeel.applyPalette();
    const auto& p = ui::palette();

    writePreset ("Warm Pad", "pads");
    writeFile ("Broken.orvo", "this is not a preset");
    build();
    bar->load (indexOf ("Warm Pad"));
    placeInPanel();
    auto& browser = bar->getBrowser();

    // The save dialog, then its category list.
    bar->showSaveDialog();
    auto* dialog = bar->getSaveDialog();
    ASSERT_NE (dialog, nullptr);
    auto* box = dialog->getCategoryBox();
    ASSERT_NE (box, nullptr);
    const auto* field = dialog->getTextEditor ("name");
    EXPECT_EQ (box->getX(), field->getX()) << label << ": the box lines up with the name field";
    EXPECT_EQ (box->getWidth(), field->getWidth()) << label;
    EXPECT_GT (box->getY(), field->getBottom() + 10) << label << ": room for its label";
    for (auto* child : dialog->getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child))
        {
            EXPECT_LT (box->getBottom(), button->getY()) << label;
        }
    }
    const auto dialogImage = uirig::render (*dialog, p.background);
    uirig::savePng (dialogImage, "presets-" + label + "-save-dialog.png");
    const auto labelArea = juce::Rectangle<int> (box->getX(), box->getY() - 16, 80, 16);
    const auto ink = dialog->findColour (juce::AlertWindow::textColourId);
    EXPECT_GT (uirig::countNear (dialogImage, ink, 60, labelArea), 15) << label << ": \"Category:\" drawn above the box";

    box->showPopup();
    auto* list = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (list, dialog);
    uirig::savePng (uirig::render (*list, p.background), "presets-" + label + "-save-list.png");
    dismissAll();

    // A preset that cannot be read, picked in the browser.
    bar->openBrowser();
    browser.presetClicked (indexOf ("Broken"), false);
    const auto failureImage = uirig::render (panel, p.background);
    uirig::savePng (failureImage, "presets-" + label + "-load-failure.png");
    EXPECT_GT (uirig::countNear (failureImage, p.orange, 40, browser.getProblemArea()), 60) << label;
    browser.setVisible (false);

    // The name plate with its tooltip, where the window would show it.
    const auto about = bar->namePlate.getTooltip();
    const auto tip = theme.look.getTooltipBounds (about, { 420, 45 }, { 0, 0, 1000, 120 });
    const auto plateAndTip = uirig::renderWith (1000, 120, [&] (juce::Graphics& g) {
        g.fillAll (p.background);
        {
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (bar->getPosition());
            bar->paintEntireComponent (g, true);
        }
        g.setOrigin (tip.getPosition());
        theme.look.drawTooltip (g, about, tip.getWidth(), tip.getHeight());
    });
    uirig::savePng (plateAndTip, "presets-" + label + "-about.png");
    const auto tipInk = theme.look.findColour (juce::TooltipWindow::textColourId);
    EXPECT_GT (uirig::countNear (plateAndTip, tipInk, 60, tip), 100) << label << ": the about text drawn";

    panel.removeChildComponent (&browser);
}

TEST_P (PresetScreens, TheReplaceQuestionTheBrowserAfterASaveAndThePlateAfterAStepInEveryTheme)
{
    const auto label = applyTheme();
    juce::SharedResourcePointer<ui::DefaultLookAndFeel> editorsLook;
    editorsLook->lookAndFeel.applyPalette();
    const auto& p = ui::palette();

    const auto pad = writePreset ("Pad", "pads");
    writePreset ("Pad 10", "pads");
    build();
    placeInPanel();
    auto& browser = bar->getBrowser();

    // A name typed the moment the dialog shows, before the loop runs: the
    // field holds the name alone.
    bar->load (indexOf ("Pad 10"));
    bar->showSaveDialog();
    ASSERT_NE (bar->getSaveDialog(), nullptr);
    for (const auto character : juce::String ("Other"))
        bar->getSaveDialog()->getPeer()->handleKeyPress (juce::KeyPress ((int) character, {}, character));
    pump();
    EXPECT_EQ (bar->getSaveDialog()->getTypedName(), "Other") << label;
    uirig::savePng (uirig::render (*bar->getSaveDialog(), p.background), "presets-" + label + "-typed-at-once.png");
    dismissAll();

    // The question for "..Pad" or "# Pad" is the question for "Pad", pixel
    // for pixel.
    std::vector<juce::Image> questions;
    for (const auto* typed : { "..Pad", "Pad", "# Pad" })
    {
        saveThroughDialog (typed);
        auto* question = topWindow();
        ASSERT_NE (question, nullptr) << label << " " << typed;
        questions.push_back (uirig::render (*question, p.background));
        dismissAll();
    }
    uirig::savePng (questions[0], "presets-" + label + "-replace-question.png");
    uirig::savePng (questions[2], "presets-" + label + "-replace-question-hash-pad.png");
    for (const size_t other : { 1u, 2u })
    {
        ASSERT_EQ (questions[0].getBounds(), questions[other].getBounds()) << label;
        EXPECT_EQ (uirig::differingPixels (questions[0], questions[other]), 0) << label;
    }

    // Pad's file gone, its load fails in the browser, then the browser's Save
    // writes it again: the browser looks as it does after Pad loads anew.
    bar->load (indexOf ("Pad"));
    bar->openBrowser();
    ASSERT_TRUE (pad.deleteFile());
    testing::internal::CaptureStderr();
    browser.presetClicked (indexOf ("Pad"), false);
    testing::internal::GetCapturedStderr();
    const auto problemArea = browser.getProblemArea();
    ASSERT_FALSE (problemArea.isEmpty());
    const auto complaint = uirig::render (panel, p.background);
    uirig::savePng (complaint, "presets-" + label + "-browser-complaint.png");
    browser.saveButton.onClick();
    ASSERT_TRUE (pad.existsAsFile());
    const auto afterSave = uirig::render (panel, p.background);
    uirig::savePng (afterSave, "presets-" + label + "-browser-after-save.png");
    browser.presetClicked (indexOf ("Pad"), false);
    const auto loaded = uirig::render (panel, p.background);
    EXPECT_EQ (uirig::differingPixels (afterSave, loaded), 0) << label;
    EXPECT_GT (uirig::differingPixels (complaint, loaded, problemArea), 100) << label << ": the complaint was drawn";
    browser.setVisible (false);

    // Pad's file gone after a rescan: the next arrow lands on Pad 10, and
    // the plate shows it as it does when Pad 10 is loaded directly.
    ASSERT_TRUE (pad.deleteFile());
    bar->rescan();
    bar->nextButton.onClick();
    const auto stepped = uirig::render (*bar, p.background, 2.0f);
    uirig::savePng (stepped, "presets-" + label + "-plate-after-step.png");
    bar->load (indexOf ("Pad 10"));
    EXPECT_EQ (uirig::differingPixels (stepped, uirig::render (*bar, p.background, 2.0f)), 0) << label;
    bar->load (1); // Nylon, where the arrow went while it lost its place
    EXPECT_GT (uirig::differingPixels (stepped, uirig::render (*bar, p.background, 2.0f)), 100) << label;
    panel.removeChildComponent (&browser);
}

namespace
{
// "中文音色" and the same ideographs backwards; a name of four characters no
// installed font has (unassigned), which every font draws as its box; and a
// name mixing Latin, CJK and an emoji (U+1F3B8).
const juce::String ideographs = juce::CharPointer_UTF8 ("\xe4\xb8\xad\xe6\x96\x87\xe9\x9f\xb3\xe8\x89\xb2");
const juce::String backwards = juce::CharPointer_UTF8 ("\xe8\x89\xb2\xe9\x9f\xb3\xe6\x96\x87\xe4\xb8\xad");
const juce::String boxes = juce::String::repeatedString (juce::String::charToString ((juce::juce_wchar) 0x0378), 4);
const juce::String mixed = juce::CharPointer_UTF8 ("Pad \xe5\x92\x8c\xe9\x9f\xb3 \xf0\x9f\x8e\xb8");

/** Pixels that differ between two images of one size, and the inked ones of
    the first (away from `background`). */
struct Comparison
{
    int differing = 0, inked = 0;
};

Comparison compare (const juce::Image& a, const juce::Image& b, juce::Colour background)
{
    Comparison result;
    result.differing = uirig::differingPixels (a, b);
    result.inked = a.getWidth() * a.getHeight() - uirig::countNear (a, background, 24);
    return result;
}
} // namespace

// Each ideograph draws its own glyph (from an installed font): two names of
// the same ideographs in another order look different, and neither looks
// like a name of boxes. Before, all three drew the same four boxes.
TEST_P (PresetScreens, ACjkNameDrawsItsOwnGlyphsOnThePlateInTheDialogAndInTheBrowser)
{
    const auto label = applyTheme();
    juce::SharedResourcePointer<ui::DefaultLookAndFeel> editorsLook;
    editorsLook->lookAndFeel.applyPalette();
    const auto& p = ui::palette();

    for (const auto& name : { ideographs, backwards, boxes, mixed })
        writePreset (name, "pads");
    build();
    placeInPanel();

    // The plate: the name area left of the chevron, at scale 2.
    std::map<juce::String, juce::Image> plates;
    for (const auto& name : { ideographs, backwards, boxes, mixed })
    {
        bar->load (indexOf (name));
        ASSERT_EQ (manager().getPresetName (manager().getCurrentIndex()), name);
        const auto image = uirig::render (*bar, p.background, 2.0f);
        const auto plate = bar->namePlate.getBounds() * 2;
        plates[name] = image.getClippedImage (plate.withTrimmedRight (40)).createCopy();
        if (name == ideographs)
            uirig::savePng (image, "presets-" + label + "-cjk-bar.png");
    }
    const auto plateBackground = plates[ideographs].getPixelAt (4, 4);
    const auto plate = compare (plates[ideographs], plates[backwards], plateBackground);
    EXPECT_GT (plate.inked, 300) << label;
    EXPECT_GT (plate.differing, 150) << label << ": the plate shows each ideograph's own glyph";
    EXPECT_GT (compare (plates[ideographs], plates[boxes], plateBackground).differing, 150) << label;

    // The save dialog's name field holding each name.
    bar->load (indexOf (mixed));
    bar->showSaveDialog();
    auto* dialog = bar->getSaveDialog();
    ASSERT_NE (dialog, nullptr);
    auto* field = dialog->getTextEditor ("name");
    std::map<juce::String, juce::Image> fields;
    for (const auto& name : { ideographs, backwards, boxes, mixed })
    {
        field->setText (name, false);
        field->setHighlightedRegion ({});
        const auto image = uirig::render (*dialog, p.background);
        fields[name] = image.getClippedImage (field->getBounds()).createCopy();
        if (name == mixed)
            uirig::savePng (image, "presets-" + label + "-cjk-save-dialog.png");
    }
    dismissAll();
    const auto fieldBackground = fields[ideographs].getPixelAt (fields[ideographs].getWidth() - 3, 3);
    const auto inField = compare (fields[ideographs], fields[backwards], fieldBackground);
    EXPECT_GT (inField.inked, 150) << label;
    EXPECT_GT (inField.differing, 80) << label << ": the dialog shows each ideograph's own glyph";
    EXPECT_GT (compare (fields[ideographs], fields[boxes], fieldBackground).differing, 80) << label;

    // The browser, the mixed name current: the other rows plain.
    bar->openBrowser();
    auto& browser = bar->getBrowser();
    ASSERT_TRUE (browser.isVisible());
    const auto image = uirig::render (panel, p.background);
    uirig::savePng (image, "presets-" + label + "-cjk-browser.png");
    auto& list = browser.userList->getListBox();
    std::map<juce::String, juce::Image> rows;
    const auto& listed = browser.userList->getRows();
    for (size_t r = 0; r < listed.size(); ++r)
        if (! listed[r].isHeader)
        {
            const auto area = panel.getLocalArea (&list, list.getRowPosition ((int) r, true));
            rows[manager().getPresetName (listed[r].index)] = image.getClippedImage (area).createCopy();
        }
    ASSERT_EQ (rows.size(), 4u) << label;
    const auto rowBackground = rows[ideographs].getPixelAt (rows[ideographs].getWidth() - 3, 3);
    const auto inRows = compare (rows[ideographs], rows[backwards], rowBackground);
    EXPECT_GT (inRows.inked, 150) << label;
    EXPECT_GT (inRows.differing, 80) << label << ": the browser shows each ideograph's own glyph";
    EXPECT_GT (compare (rows[ideographs], rows[boxes], rowBackground).differing, 80) << label;
    panel.removeChildComponent (&browser);
}

TEST_P (PresetScreens, TheSearchFieldsHintReadsOnTheField)
{
    const auto label = applyTheme();
    build();
    placeInPanel();
    auto& browser = bar->getBrowser();
    bar->openBrowser();
    ASSERT_NE (browser.search, nullptr);
    ASSERT_TRUE (browser.search->isEmpty());

    const auto field = browser.search->getBounds();
    const auto image = uirig::render (panel, ui::palette().background);
    uirig::savePng (image.getClippedImage (field.expanded (8)), "presets-" + label + "-search.png");
    // The field where no text is, and the hint's ink: its pixel that stands
    // out most (inside a stroke, where the letter covers it whole).
    const auto ground = uirig::averageColour (image, field.reduced (4).withTrimmedLeft (field.getWidth() / 2));
    double ink = 1.0;
    for (int y = field.getY() + 4; y < field.getBottom() - 4; ++y)
        for (int x = field.getX() + 4; x < field.getX() + field.getWidth() / 3; ++x)
            ink = juce::jmax (ink, uirig::contrastRatio (image.getPixelAt (x, y), ground));
    EXPECT_GE (ink, 4.5) << label << ": \"Search presets\" against its field";
    panel.removeChildComponent (&browser);
}

// Each control Tab reaches in the save dialog (the name, the category,
// Save, Cancel) shows that it has the keyboard focus: drawn with the focus
// on it and elsewhere, pixels round it differ by at least 3 to 1, a ring's
// worth of them, and nothing else in the window changes. The focus is handed
// to the dialog's mark as the desktop's focus callback hands it (a window's
// focus under a bare X server is not to be relied on). Before, the two
// states of Save and Cancel were the same in every pixel.
TEST_P (PresetScreens, EachControlTabReachesInTheSaveDialogShowsItHasTheFocus)
{
    const auto themeName = applyTheme();
    juce::SharedResourcePointer<ui::DefaultLookAndFeel> editorsLook;
    editorsLook->lookAndFeel.applyPalette();
    const auto& p = ui::palette();

    writePreset ("Warm Pad", "pads");
    build();
    bar->load (indexOf ("Warm Pad"));
    placeInPanel();
    bar->showSaveDialog();
    auto* dialog = bar->getSaveDialog();
    ASSERT_NE (dialog, nullptr);
    auto* field = dialog->getTextEditor ("name");
    field->setHighlightedRegion ({});
    const auto* box = dialog->getCategoryBox();

    const auto controls = dialog->createKeyboardFocusTraverser()->getAllComponents (dialog);
    ASSERT_EQ (controls.size(), 4u);
    const char* names[] = { "name", "category", "save", "cancel" };

    auto& mark = dialog->getFocusMark();
    mark.globalFocusChanged (nullptr);
    const auto unfocused = uirig::render (*dialog, p.background);
    for (size_t i = 0; i < controls.size(); ++i)
    {
        SCOPED_TRACE (names[i]);
        auto* control = controls[i];
        mark.globalFocusChanged (control);
        ASSERT_EQ (mark.getMarked(), control);
        const auto focused = uirig::render (*dialog, p.background);
        uirig::savePng (focused, "presets-" + themeName + "-focus-" + names[i] + ".png");

        // The category's label above it belongs to it: the ring takes it in
        // and leaves its letters as they were.
        const auto labelled = control == box;
        const auto label = box->getBounds().withHeight (ui::FocusMark::alertLabelHeight).translated (0, -ui::FocusMark::alertLabelHeight);
        if (labelled)
        {
            EXPECT_EQ (uirig::differingPixels (focused, unfocused, label), 0) << themeName << ": \"Category:\" untouched";
        }
        const auto around = control->getBounds()
                                .withTop (control->getY() - (labelled ? ui::FocusMark::alertLabelHeight : 0))
                                .expanded (8)
                                .getIntersection (dialog->getLocalBounds());
        int standsOut = 0;
        for (int y = around.getY(); y < around.getBottom(); ++y)
            for (int x = around.getX(); x < around.getRight(); ++x)
                standsOut += uirig::contrastRatio (focused.getPixelAt (x, y), unfocused.getPixelAt (x, y)) >= 3.0 ? 1 : 0;
        const auto edge = 2 * (control->getWidth() + control->getHeight());
        EXPECT_GE (standsOut, edge) << themeName << ": a mark a player sees, all round the control";
        EXPECT_EQ (uirig::differingPixels (focused, unfocused) - uirig::differingPixels (focused, unfocused, around), 0)
            << themeName << ": only round the control";
    }

    // Focus gone from the window's controls: no mark left.
    mark.globalFocusChanged (dialog);
    EXPECT_EQ (mark.getMarked(), nullptr);
    EXPECT_EQ (uirig::differingPixels (uirig::render (*dialog, p.background), unfocused), 0) << themeName;
}

TEST_P (PresetScreens, AProblemWithALongFileNameKeepsItsReasonInView)
{
    const auto label = applyTheme();
    const auto& p = ui::palette();
    // About two hundred characters, as long as a file name on most disks may be.
    const juce::String name ("Sympathetic strings under a slow bowed swell with the joystick on the brightness and "
                             "morph between the two pin sets for the second half of the song we play last on Sundays");
    const auto file = writeFile (name + ".orvo", "this is not a preset");
    build();
    placeInPanel();
    auto& browser = bar->getBrowser();
    bar->openBrowser();

    // The same file read for two reasons: where the reason shows, the two
    // lines differ at their end; cut off with the name, they would not.
    std::vector<juce::Image> lines;
    for (const auto* text : { "this is not a preset", "<?xml version=\"1.0\"?>\n<Foreign category=\"pads\"/>" })
    {
        file.replaceWithText (text);
        testing::internal::CaptureStderr();
        browser.presetClicked (indexOf (name), false);
        testing::internal::GetCapturedStderr();
        const auto area = browser.getProblemArea();
        ASSERT_FALSE (area.isEmpty());
        const auto image = uirig::render (panel, p.background);
        if (lines.empty())
            uirig::savePng (image, "presets-" + label + "-long-problem.png");
        lines.push_back (image.getClippedImage (area).createCopy());
    }
    const auto width = lines[0].getWidth(), height = lines[0].getHeight();
    EXPECT_GT (uirig::differingPixels (lines[0], lines[1], { width * 2 / 3, 0, width / 3, height }), 40)
        << label << ": the end of the line says why";
    panel.removeChildComponent (&browser);
}

INSTANTIATE_TEST_SUITE_P (Themes, PresetScreens,
                          ::testing::Values (ui::ThemeName::Night, ui::ThemeName::Panel, ui::ThemeName::Vintage));

} // namespace preset_screens_test
