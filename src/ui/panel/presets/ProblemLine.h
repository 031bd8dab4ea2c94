#pragma once

#include "JuceIncludes.h"

#include <functional>

namespace ui
{
/*  What went wrong with one preset file, in the words the player reads:
    "Couldn't load "Bravo.orvo": it is not well-formed XML. Nothing was
    loaded." The file's name is kept apart from the rest because it is the
    one part that may be shortened to fit: a long name shortened at its end
    would push the reason, the part that matters, out of sight. */
struct FileProblem
{
    juce::String opening;  ///< "Couldn't load", "Skipped"
    juce::String fileName; ///< the file's name, extension included
    juce::String reason;   ///< "it is not well-formed XML"
    juce::String closing;  ///< "Nothing was loaded.", or empty

    bool isEmpty() const noexcept { return fileName.isEmpty() && reason.isEmpty(); }
    /** The whole sentence, nothing shortened. */
    juce::String text() const;
    /** The first part, up to the colon after the name: "Skipped "Bravo.orvo":". */
    juce::String subject (const juce::String& shownName) const;
    /** The rest: "it is not well-formed XML. Nothing was loaded." */
    juce::String explanation() const;

    bool operator== (const FileProblem& other) const;
    bool operator!= (const FileProblem& other) const { return ! operator== (other); }
};

/** The file's name shortened in its middle ("A very lo...name.orvo") until
    `fits` accepts the line made with it; the whole name when it fits. The
    name keeps at least its first and last few characters. */
juce::String nameThatFits (const juce::String& fileName, const std::function<bool (const juce::String&)>& fits);

/** Draws a problem in the warning colour over `lines` lines (1 or 2) of the
    area, left-aligned: on one line the whole sentence, on two the subject
    and then the explanation. The name is shortened in its middle as far as
    needed for its line to fit at the squeeze a fitted text allows. */
void drawFileProblem (juce::Graphics&, const FileProblem&, juce::Rectangle<int> area, const juce::Font&, int lines);

/*  One line that says what went wrong, with a warning sign before it, in
    the panel's warning colour (orange): the browser shows why a preset
    could not be loaded on it. Paints only; message thread. */
class ProblemLine : public juce::Component
{
public:
    ProblemLine();

    void setProblem (const FileProblem&);
    const FileProblem& getProblem() const noexcept { return problem; }
    /** The whole sentence, nothing shortened; empty while there is none. */
    const juce::String& getText() const noexcept { return text; }

    void paint (juce::Graphics&) override;

private:
    FileProblem problem;
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProblemLine)
};
} // namespace ui
