#pragma once

#include "JuceIncludes.h"

#include <array>

/*  Where everything on the instrument panel sits, at its design size. The
    shell scales the panel as a whole, so these bounds are computed once and
    never at another size; the panel's resized(), its painting and its
    readouts all read them from here, so a control and the frame drawn
    around it cannot drift apart. */

struct PanelLayout
{
    static constexpr int width = 1280;
    static constexpr int hostedHeight = 940;
    static constexpr int standaloneHeight = 1020;

    /** The bounds for a panel with or without the on-screen keyboard. */
    static PanelLayout make (bool withKeyboard);

    int height = hostedHeight;

    // Header row.
    juce::Rectangle<int> title, subtitle, meter, themeButton, perform, limit, live, pan, outputLevel, presetBar,
        midiLearn, mappingsArrow, browser, browserCard;

    // The four sections and what they hold.
    juce::Rectangle<int> exciter, string, filters, joystickFrame;
    std::array<juce::Rectangle<int>, 6> exciterKnobs; // Length, Colour, Vel Bright, Level, Pick Pos, Ext Blend
    juce::Rectangle<int> modeChoice, extLabel, scope, decay, brightness, release, filterSection, joystick;

    // The lower tabs, their pages, and the readouts painted in the tab row.
    juce::Rectangle<int> tabRow, help;
    std::array<juce::Rectangle<int>, 5> tabs;
    juce::Rectangle<int> pages, performPage, keyboard;
    juce::Rectangle<int> vintageTempo, tempoLine, voiceWindow;
};
