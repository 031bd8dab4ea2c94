#include <benchmark/benchmark.h>

#include "plugin/OrvoProcessor.h"
#include "ui/foundation/DefaultLookAndFeel.h"
#include "ui/foundation/Palette.h"
#include "ui/panel/OrvoEditor.h"
#include "ui/panel/OrvoPanel.h"

#include <ctime>
#include <memory>

/*  The cost of one full repaint of the instrument panel (every child, at
    scale 1, into a software image as the framework's renderer draws it) in
    each theme, against a reference in the same run: copying an opaque image
    of the panel's size onto the same target, the least any repaint of that
    area costs. Counters: milliseconds per repaint on this thread's CPU
    clock, and the ratio to the reference, so later changes to the panel's
    painting can be compared on a shared machine. */

namespace
{
double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

void panelRepaint (benchmark::State& state, ui::ThemeName theme)
{
    juce::SharedResourcePointer<ui::DefaultLookAndFeel> look;
    OrvoEditor::installVintageCharacter();
    ui::vintageKnob = true;
    ui::setTheme (theme);
    look->lookAndFeel.applyPalette();

    OrvoProcessor processor;
    auto panel = std::make_unique<OrvoPanel> (processor);
    panel->setVisible (true);
    panel->timerCallback();

    juce::Image target (juce::Image::ARGB, panel->getWidth(), panel->getHeight(), true, juce::SoftwareImageType());
    juce::Image source (juce::Image::RGB, panel->getWidth(), panel->getHeight(), true, juce::SoftwareImageType());
    source.clear (source.getBounds(), juce::Colours::darkgrey);

    double panelSeconds = 0.0, referenceSeconds = 0.0;
    std::int64_t repaints = 0;
    for (auto _ : state)
    {
        {
            juce::Graphics g (target);
            const double start = threadSeconds();
            panel->paintEntireComponent (g, true);
            panelSeconds += threadSeconds() - start;
        }
        {
            juce::Graphics g (target);
            const double start = threadSeconds();
            g.drawImageAt (source, 0, 0);
            referenceSeconds += threadSeconds() - start;
        }
        ++repaints;
    }
    state.counters["panel_ms"] = panelSeconds * 1e3 / (double) repaints;
    state.counters["reference_ms"] = referenceSeconds * 1e3 / (double) repaints;
    state.counters["ratio"] = panelSeconds / referenceSeconds;

    panel.reset();
    ui::setTheme (ui::ThemeName::Night);
    ui::setVintageCharacter (nullptr);
    ui::vintageKnob = false;
}
} // namespace

BENCHMARK_CAPTURE (panelRepaint, night, ui::ThemeName::Night)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (panelRepaint, panel, ui::ThemeName::Panel)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (panelRepaint, vintage, ui::ThemeName::Vintage)->Unit (benchmark::kMillisecond);
