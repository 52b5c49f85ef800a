#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quarn::widgets
{
/** A background image with a small needle image sliding along one axis: horizontally when the widget is
    at least as wide as tall, otherwise vertically (downwards for growing values). Message thread only. */
class NeedleMeter : public juce::Component
{
public:
    NeedleMeter();
    ~NeedleMeter() override = default;

    /** Stores copies of both images and the margins (pixels: spacingLeft insets the path left and right,
        or is the needle's x when vertical; spacingTop likewise), then recomputes the travel. */
    void setImages (const juce::Image& background, const juce::Image& needle, int spacingLeft, int spacingTop);
    /** Moves the needle: 0 is the start of its travel, 1 the end. Repaints only when it moves a pixel. */
    void setValue (float value);

    /** The needle's offset along the axis, in pixels (-1 until the first setValue). */
    int getPosition() const { return position; }
    /** The pixels over which the needle can move. */
    int getTravel() const { return travel; }
    /** True when the needle moves vertically. */
    bool getIsVertical() const { return isVertical; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    int position = -1;
    int travel = 1;
    bool isVertical = false;
    int spacingLeft = 0;
    int spacingTop = 0;
    juce::Image background;
    juce::Image needle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NeedleMeter)
};
} // namespace quarn::widgets
