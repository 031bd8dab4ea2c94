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

/** A name shortened in its middle ("A very lo...name.orvo"), to the
    longest such that `fits` accepts; the whole name when it fits. It keeps
    at least its first and last few characters, fitting or not: what a long
    name is shortened to wherever it is shown. */
juce::String nameShortenedToFit (const juce::String& name, const std::function<bool (const juce::String&)>& fits);

/** Draws a problem in the warning colour over `lines` equal rows of the
    area, left-aligned: the subject ("Skipped "Bravo.orvo":") whole on the
    first, the explanation after it, on a row of its own when it fits one,
    else word by word. The file's name is shortened in its middle ("A very
    lo...name.orvo") as far as needed for everything to fit at the squeeze a
    fitted text allows; only what cannot fit even so is cut at its end. */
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
