#include "ui/panel/presets/ProblemLine.h"

#include "ui/foundation/Fonts.h"
#include "ui/foundation/Palette.h"

namespace ui
{
namespace
{
constexpr float squeeze = 0.8f; // the narrowest a fitted line may be drawn
constexpr int keptAtLeast = 8;  // characters of a shortened name, around the dots

juce::String shortenedName (const juce::String& name, int kept)
{
    const auto tail = kept / 2;
    return name.substring (0, kept - tail) + "..." + name.substring (name.length() - tail);
}

/** Whether a line of text fits the width as a one-line fitted text draws it:
    squeezed down to 0.8 at most, never cut. */
bool fitsWidth (const juce::Font& font, const juce::String& line, int width)
{
    return font.getStringWidthFloat (line) * squeeze < (float) width;
}

void drawLine (juce::Graphics& g, const juce::String& line, juce::Rectangle<int> area)
{
    g.drawFittedText (line, area, juce::Justification::centredLeft, 1, squeeze);
}

/** The problem set in lines of the width, the subject (with this shown name)
    first and whole, the explanation's words after it; an explanation that
    fits a line of its own starts one. Empty when it takes more than `lines`
    lines or a line does not fit. */
juce::StringArray setInLines (const FileProblem& problem, const juce::String& shownName, const juce::Font& font,
                              int width, int lines)
{
    const auto subject = problem.subject (shownName);
    const auto explanation = problem.explanation();
    if (! fitsWidth (font, subject, width))
        return {};
    if (lines >= 2 && fitsWidth (font, explanation, width))
        return { subject, explanation };

    juce::StringArray set { subject };
    for (const auto& word : juce::StringArray::fromTokens (explanation, " ", {}))
    {
        auto& last = set.getReference (set.size() - 1);
        if (fitsWidth (font, last + " " + word, width))
            last << " " << word;
        else if (set.size() < lines && fitsWidth (font, word, width))
            set.add (word);
        else
            return {};
    }
    return set;
}
} // namespace

juce::String nameShortenedToFit (const juce::String& name, const std::function<bool (const juce::String&)>& fits)
{
    if (fits (name) || name.length() <= keptAtLeast)
        return name;
    // The longest shortening that fits: fewer characters never make it wider.
    int low = keptAtLeast, high = name.length() - 1;
    while (low < high)
    {
        const auto mid = (low + high + 1) / 2;
        if (fits (shortenedName (name, mid)))
            low = mid;
        else
            high = mid - 1;
    }
    return shortenedName (name, low);
}

juce::String FileProblem::subject (const juce::String& shownName) const
{
    return opening + " \"" + shownName + "\":";
}

juce::String FileProblem::explanation() const
{
    return closing.isEmpty() ? reason + "." : reason + ". " + closing;
}

juce::String FileProblem::text() const
{
    return isEmpty() ? juce::String() : subject (fileName) + " " + explanation();
}

bool FileProblem::operator== (const FileProblem& other) const
{
    return opening == other.opening && fileName == other.fileName && reason == other.reason && closing == other.closing;
}

void drawFileProblem (juce::Graphics& g, const FileProblem& problem, juce::Rectangle<int> area, const juce::Font& font,
                      int lines)
{
    if (problem.isEmpty() || area.isEmpty())
        return;
    lines = juce::jmax (1, lines);
    const auto width = area.getWidth();
    const auto name = nameShortenedToFit (problem.fileName, [&] (const juce::String& shown) {
        return ! setInLines (problem, shown, font, width, lines).isEmpty();
    });
    auto set = setInLines (problem, name, font, width, lines);
    if (set.isEmpty()) // too long even with the shortest name: drawn cut at the end
        set = lines == 1 ? juce::StringArray { problem.subject (name) + " " + problem.explanation() }
                         : juce::StringArray { problem.subject (name), problem.explanation() };

    g.setColour (palette().warningText);
    g.setFont (font);
    const auto rowHeight = area.getHeight() / lines;
    for (int row = 0; row < lines; ++row)
    {
        const auto rowArea = row == lines - 1 ? area : area.removeFromTop (rowHeight);
        if (row < set.size())
            drawLine (g, set[row], rowArea);
    }
}

//==============================================================================
ProblemLine::ProblemLine()
{
    setInterceptsMouseClicks (false, false);
}

void ProblemLine::setProblem (const FileProblem& newProblem)
{
    if (newProblem == problem)
        return;
    problem = newProblem;
    text = problem.text();
    setTitle (text);
    repaint();
}

void ProblemLine::paint (juce::Graphics& g)
{
    if (problem.isEmpty())
        return;
    const auto& p = palette();
    const auto area = getLocalBounds();

    // The sign is drawn, not typed: the embedded faces have no such glyph.
    const auto sign = area.withWidth (juce::jmin (area.getWidth(), area.getHeight())).toFloat().reduced (2.0f);
    juce::Path triangle;
    triangle.addTriangle (sign.getCentreX(), sign.getY(), sign.getRight(), sign.getBottom(), sign.getX(), sign.getBottom());
    g.setColour (p.orange);
    g.fillPath (triangle);
    g.setColour (p.background);
    const auto stroke = 1.5f;
    g.fillRect (juce::Rectangle<float> (sign.getCentreX() - stroke / 2.0f, sign.getY() + sign.getHeight() * 0.35f, stroke,
                                        sign.getHeight() * 0.35f));
    g.fillRect (juce::Rectangle<float> (sign.getCentreX() - stroke / 2.0f, sign.getBottom() - sign.getHeight() * 0.2f,
                                        stroke, stroke));

    drawFileProblem (g, problem, area.withTrimmedLeft (area.getHeight() + 6), fonts::legend (15.0f, false), 1);
}
} // namespace ui
