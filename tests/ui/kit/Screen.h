#pragma once

// What a window shows of a component, without a screen. A window is drawn
// once and afterwards only where something asked for a repaint; a change
// that lays controls out again but forgets to repaint what the component
// paints itself stays stale on screen until something else covers it, and a
// full render (which paints everything) would never show the fault.
//
// The Screen adopts the component as its child and gives it the framework's
// own cached image, which keeps every pixel until a repaint in the component
// (or any child of it) invalidates that area: show() then redraws only the
// invalid areas, exactly what a window's next refresh would draw.
//
// One thing a window does that a component without one does not: the
// framework repaints a moved or resized child's old and new areas only while
// the child is showing on a window. The Screen stands in for the window
// there: it watches every component inside and repaints both areas of each
// visible one that moves.
//
// The cache is the framework's own, but redraws what is invalid in bands of
// rows, as render() paints: the same pixels, without the sanitizer's cost of
// an edge table as tall as the whole component for every shape.

#include "JuceIncludes.h"
#include "ui/kit/Images.h"

#include <map>

namespace uirig
{
class Screen : public juce::Component, private juce::ComponentListener
{
public:
    /** The component keeps its size; it is put at the screen's top-left. */
    explicit Screen (juce::Component& shownComponent) : shown (shownComponent)
    {
        formerParent = shown.getParentComponent();
        setSize (shown.getWidth(), shown.getHeight());
        shown.setTopLeftPosition (0, 0);
        addAndMakeVisible (shown);
        cache = new BandedCache (shown);
        shown.setCachedComponentImage (cache);
        watch (shown);
        show(); // the first frame draws everything
    }

    ~Screen() override
    {
        for (auto& [component, bounds] : watched)
            component->removeComponentListener (this);
        shown.setCachedComponentImage (nullptr);
        removeChildComponent (&shown);
        if (formerParent != nullptr)
            formerParent->addChildComponent (shown);
    }

    /** The next frame: what the window shows after redrawing what was invalidated. */
    juce::Image show()
    {
        // The shown component covers the screen, which paints nothing of its
        // own: at full opacity, unscaled and in its cache, the frame is the
        // cache's image as it stands, copied rather than blended pixel by
        // pixel onto an empty image (the same pixels, a fraction of the time).
        if (shown.isVisible() && shown.getAlpha() == 1.0f && ! getLocalBounds().isEmpty()
            && shown.getBounds() == getLocalBounds() && shown.getCachedComponentImage() == cache)
            return cache->frame();
        return render (*this);
    }

private:
    /** The framework's standard component cache, redrawing in bands. */
    class BandedCache : public juce::CachedComponentImage
    {
    public:
        explicit BandedCache (juce::Component& c) : owner (c) {}

        void paint (juce::Graphics& g) override
        {
            const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
            const auto compBounds = owner.getLocalBounds();
            const auto imageBounds = redraw (scale);

            g.setColour (juce::Colours::black.withAlpha (owner.getAlpha()));
            g.drawImageTransformed (image,
                                    juce::AffineTransform::scale ((float) compBounds.getWidth() / (float) imageBounds.getWidth(),
                                                                  (float) compBounds.getHeight() / (float) imageBounds.getHeight()),
                                    false);
        }

        /** What paint() draws at scale 1 and full opacity onto an empty image. */
        juce::Image frame()
        {
            redraw (1.0f);
            return image.getFormat() == juce::Image::ARGB ? image.createCopy() : image.convertedToFormat (juce::Image::ARGB);
        }

        bool invalidateAll() override
        {
            validArea.clear();
            return true;
        }

        bool invalidate (const juce::Rectangle<int>& area) override
        {
            validArea.subtract (area);
            return true;
        }

        void releaseResources() override { image = juce::Image(); }

    private:
        /** Brings the image up to date, redrawing only what is invalid; returns its bounds. */
        juce::Rectangle<int> redraw (float scale)
        {
            const auto compBounds = owner.getLocalBounds();
            const auto imageBounds = compBounds * scale;
            if (image.isNull() || image.getBounds() != imageBounds)
            {
                image = juce::Image (owner.isOpaque() ? juce::Image::RGB : juce::Image::ARGB,
                                     juce::jmax (1, imageBounds.getWidth()), juce::jmax (1, imageBounds.getHeight()),
                                     ! owner.isOpaque());
                validArea.clear();
            }

            if (! validArea.containsRectangle (compBounds))
            {
                const int band = juce::jmax (1, (int) ((float) paintedBand / scale));
                for (int top = 0; top < compBounds.getHeight(); top += band)
                {
                    juce::Graphics imG (image);
                    auto& lg = imG.getInternalContext();
                    lg.addTransform (juce::AffineTransform::scale (scale));
                    lg.clipToRectangle (compBounds.withTop (top).withHeight (band));
                    for (auto& i : validArea)
                        lg.excludeClipRectangle (i);
                    if (lg.isClipEmpty())
                        continue;
                    if (! owner.isOpaque())
                    {
                        lg.setFill (juce::Colours::transparentBlack);
                        lg.fillRect (compBounds, true);
                        lg.setFill (juce::Colours::black);
                    }
                    owner.paintEntireComponent (imG, true);
                }
            }
            validArea = compBounds;
            return imageBounds;
        }

        juce::Component& owner;
        juce::Image image;
        juce::RectangleList<int> validArea;
    };

    void watch (juce::Component& c)
    {
        if (watched.find (&c) == watched.end())
            c.addComponentListener (this);
        watched[&c] = c.getBounds();
        for (auto* child : c.getChildren())
            watch (*child);
    }

    bool showingOnScreen (const juce::Component& c) const
    {
        for (auto* p = &c; p != nullptr; p = p->getParentComponent())
        {
            if (! p->isVisible())
                return false;
            if (p == &shown)
                return true;
        }
        return false;
    }

    void componentMovedOrResized (juce::Component& c, bool, bool) override
    {
        auto entry = watched.find (&c);
        if (entry == watched.end())
            return;
        const auto before = entry->second;
        entry->second = c.getBounds();
        auto* parent = c.getParentComponent();
        if (&c == &shown || parent == nullptr || ! showingOnScreen (c))
            return;
        shown.repaint (shown.getLocalArea (parent, before));
        shown.repaint (shown.getLocalArea (parent, c.getBounds()));
    }

    void componentChildrenChanged (juce::Component& c) override
    {
        for (auto* child : c.getChildren())
            watch (*child);
    }

    void componentBeingDeleted (juce::Component& c) override { watched.erase (&c); }

    juce::Component& shown;
    juce::Component* formerParent = nullptr;
    BandedCache* cache = nullptr; // owned by the shown component while it is shown here
    std::map<juce::Component*, juce::Rectangle<int>> watched; // bounds in the parent
};
} // namespace uirig
