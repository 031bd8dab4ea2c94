// The string scope on screen with no note playing: once the last trace has
// faded it repaints nothing, frame after frame (the open editor at rest must
// cost next to nothing), and it stops only when nothing is left to see.

#include "ui/UiRig.h"
#include "ui/kit/Published.h"

#include "ui/pages/displays/PhosphorScope.h"

namespace scope_at_rest_test
{

namespace
{
// Counts the repaints that reach the scope's own surface.
class RepaintCounter : public juce::CachedComponentImage
{
public:
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return ++count > 0; }
    bool invalidate (const juce::Rectangle<int>&) override { return ++count > 0; }
    void releaseResources() override {}
    int count = 0;
};

int brightestAlpha (const juce::Image& image)
{
    int best = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            best = juce::jmax (best, (int) image.getPixelAt (x, y).getAlpha());
    return best;
}
} // namespace

TEST (ScopeAtRest, RepaintsOnlyWhileATraceIsLeftToFade)
{
    uirig::ThemeScope theme;
    const float amplitude = 1.0f;
    int length = 0;
    ui::PhosphorScope scope (uirig::sinePeriodSource (amplitude, length));
    scope.setBounds (0, 0, 340, 100);
    scope.setVisible (true);
    auto* counter = new RepaintCounter();
    scope.setCachedComponentImage (counter);

    struct Case
    {
        const char* what;
        int length, frames, repaints;
    };
    // Frames run in this order on one scope.
    for (const auto& c : { Case { "never a note", 0, 60, 0 },
                           Case { "one sample is no trace", 1, 60, 0 },
                           Case { "a note", 64, 10, 10 },
                           Case { "the note gone: the trace fades out", 0, ui::PhosphorScope::framesToFadeOut,
                                  ui::PhosphorScope::framesToFadeOut },
                           Case { "then rest", 0, 60, 0 } })
    {
        SCOPED_TRACE (c.what);
        length = c.length;
        counter->count = 0;
        for (int frame = 0; frame < c.frames; ++frame)
            scope.takeFrame();
        EXPECT_EQ (counter->count, c.repaints);
    }
    EXPECT_EQ (brightestAlpha (scope.image), 0) << "the scope stopped with a trace still showing";
    scope.setCachedComponentImage (nullptr);
}

} // namespace scope_at_rest_test
