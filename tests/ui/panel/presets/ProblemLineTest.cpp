// A problem about a preset file drawn on one line (the browser's) or two
// (the panel's status line): however long the file's name, the end of the
// sentence shows, and the name keeps its start and its end.

#include "ui/EditorKit.h"
#include "ui/foundation/Fonts.h"
#include "ui/panel/presets/ProblemLine.h"

namespace problem_line_test
{

namespace
{
juce::Image drawn (const ui::FileProblem& problem, int width, int lines)
{
    const int height = 20 * lines;
    return uirig::renderWith (width, height, [&] (juce::Graphics& g) {
        ui::drawFileProblem (g, problem, { 0, 0, width, height }, ui::fonts::legend (lines == 1 ? 15.0f : 13.0f, false), lines);
    });
}

/** A name of `length` characters, `first` and `last` at its ends. */
juce::String nameOf (int length, juce::juce_wchar first, juce::juce_wchar last)
{
    juce::String middle;
    for (int i = 0; middle.length() < length - 2; ++i)
        middle << juce::String ("strings and a slow bowed swell ").substring (i % 31, i % 31 + 1);
    return juce::String::charToString (first) + middle + juce::String::charToString (last);
}
} // namespace

TEST (ProblemLine, TheEndOfTheSentenceAndBothEndsOfTheNameShow)
{
    uirig::ThemeScope theme;
    struct Case
    {
        const char* what;
        int width, lines, nameLength;
        juce::String opening, reason, closing;
    };
    const juce::String longReason ("it holds a processing instruction other than the XML declaration");
    const Case cases[] = {
        { "the browser's line, a short name", 600, 1, 10, "Couldn't load", "it is not well-formed XML", "Nothing was loaded." },
        { "the browser's line, a long name", 600, 1, 200, "Couldn't load", "it is not well-formed XML", "Nothing was loaded." },
        { "the browser's line, the longest name", 600, 1, 250, "Couldn't load", longReason, "Nothing was loaded." },
        { "the status line, a short name", 230, 2, 10, "Skipped", "it is not well-formed XML", "" },
        { "the status line, a long name", 230, 2, 120, "Skipped", "it is not well-formed XML", "" },
        { "the status line, a long reason", 230, 2, 10, "Skipped", longReason, "12 more couldn't be read either." },
        { "the status line, both long", 230, 2, 120, "Couldn't load", longReason, "Nothing was loaded." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const ui::FileProblem problem { c.opening, nameOf (c.nameLength, 'A', 'Z') + ".orvo", c.reason, c.closing };
        const auto image = drawn (problem, c.width, c.lines);
        EXPECT_GT (uirig::inkedPixels (image), 100);

        // Each variation changes one place of the sentence: where it is
        // drawn, the picture changes.
        auto lastWord = problem;
        (lastWord.closing.isEmpty() ? lastWord.reason : lastWord.closing) << "!";
        auto nameStart = problem;
        nameStart.fileName = nameOf (c.nameLength, 'W', 'Z') + ".orvo";
        auto nameEnd = problem;
        nameEnd.fileName = nameOf (c.nameLength, 'A', 'W') + ".orvo";
        for (const auto& [part, changed] : { std::pair { "the sentence's end", lastWord },
                                             std::pair { "the name's start", nameStart },
                                             std::pair { "the name's end", nameEnd } })
            EXPECT_GT (uirig::differingPixels (image, drawn (changed, c.width, c.lines)), 3) << part << " is not drawn";
    }
}

} // namespace problem_line_test
