#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Counts the repaint requests a component receives. Installed as the component's cached image (which
    the component then owns), it sees every repaint() of the component and every repaint a child passes
    up, without a window or a display. A component carrying it paints nothing, so tests that look at
    pixels render components without one. */
class RepaintCounter : public juce::CachedComponentImage
{
public:
    /** Installs a new counter on a visible component and returns it (owned by the component). */
    static RepaintCounter& attachTo (juce::Component& component)
    {
        auto* counter = new RepaintCounter();
        component.setCachedComponentImage (counter);
        counter->count = 0; // installing it repaints once
        return *counter;
    }

    int count = 0;

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++count;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++count;
        return true;
    }
    void releaseResources() override {}
};
