/*
 * Fits a failure message into the framework's warning box and shows it. textFor works out the room
 * the box may take, then withPathsFitted walks the message line by line. Each line that is a whole
 * absolute path is given non-breaking blanks and handed to nameShortenedToFit, whose test measures
 * the whole box with alertfit::boxWidth. show takes its room from the editor's screen bounds less
 * the margins, or from the primary display when there is no editor.
 */
#include "ui/panel/presets/FailureBox.h"

#include "ui/panel/presets/AlertFit.h"
#include "ui/panel/presets/ProblemLine.h"

namespace ui::failurebox
{
namespace
{
constexpr juce::juce_wchar noBreakSpace = 0x00A0;

bool isPath (const juce::String& line)
{
    return line.isNotEmpty() && juce::File::isAbsolutePath (line);
}

juce::StringArray withPathsFitted (const juce::String& title, juce::StringArray lines, int room, int screenWidth)
{
    for (int i = 0; i < lines.size(); ++i)
    {
        if (! isPath (lines[i]))
            continue;
        const auto path = lines[i];
        // The test writes each candidate into its line before measuring, so the box is measured
        // with every earlier path already in its fitted form.
        const auto shown = nameShortenedToFit (path, [&] (const juce::String& candidate) {
            lines.set (i, unbroken (candidate));
            return alertfit::boxWidth (title, lines.joinIntoString ("\n"), screenWidth) <= room;
        });
        // Written again because the last candidate the test tried need not be the one returned.
        lines.set (i, unbroken (shown));
    }
    return lines;
}
} // namespace

juce::String unbroken (const juce::String& path)
{
    return path.replaceCharacter (' ', noBreakSpace);
}

juce::String textFor (const juce::String& title, const juce::String& message, int width, int screenWidth)
{
    // A component narrower than the narrowest box cannot hold one whatever
    // its text: then only the screen's share bounds the box.
    auto room = alertfit::room (width, screenWidth);
    // An empty message gives the narrowest box this title allows. For example, a 300-wide editor
    // leaves a room of 260, below the 400 minimum, so the room becomes min(1920, 1344 + 50) = 1394
    // on a 1920-wide screen.
    if (room < alertfit::boxWidth (title, {}, screenWidth))
        room = alertfit::room (screenWidth, screenWidth);

    return withPathsFitted (title, juce::StringArray::fromLines (message), room, screenWidth).joinIntoString ("\n");
}

void show (const juce::String& title, const juce::String& message, juce::Component* editor, std::function<void()> closed)
{
    auto text = message;
    if (editor != nullptr)
        text = textFor (title, message, editor->getScreenBounds().getWidth() - 2 * alertfit::editorMargin,
                        alertfit::screenWidthAround (*editor));
    else if (const auto* screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        text = textFor (title, message, screen->userArea.getWidth(), screen->userArea.getWidth());
    // With neither an editor nor a primary display, the message is shown as given, unfitted.
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, text, {}, editor,
                                            juce::ModalCallbackFunction::create ([closed = std::move (closed)] (int) {
                                                if (closed)
                                                    closed();
                                            }));
}
} // namespace ui::failurebox
