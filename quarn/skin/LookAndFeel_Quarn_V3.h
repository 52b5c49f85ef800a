#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quarn::skin
{
/** The editor's look-and-feel: JUCE's V3 look with its own rotary slider. Everything the skin does not
    draw is drawn by this class. Message thread only. */
class LookAndFeel_Quarn_V3 : public juce::LookAndFeel_V3
{
public:
    /** Creates the look-and-feel; it has no state and no colours of its own. */
    LookAndFeel_Quarn_V3() = default;
    ~LookAndFeel_Quarn_V3() override = default;

    /** Draws a rotary slider into (x, y, width, height); sliderPosition is 0..1 of the travel, the angles
        are in radians. Sliders with a radius above 12 pixels get a pie, a pointer and an outline, smaller
        ones a ring with a line. */
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosition,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel_Quarn_V3)
};
} // namespace quarn::skin
