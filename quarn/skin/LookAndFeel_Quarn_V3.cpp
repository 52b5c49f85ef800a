#include "quarn/skin/LookAndFeel_Quarn_V3.h"

namespace quarn::skin
{
namespace
{
/** Half-transparent grey of disabled sliders (alpha, red, green and blue 0x80). */
const juce::Colour disabledColour (0x80808080);
/** Inner hole of the pie segments as a proportion of the radius. */
constexpr float pieThickness = 0.7f;
/** Radius in pixels above which the large dial is drawn. */
constexpr float largeDialRadius = 12.0f;
} // namespace

void LookAndFeel_Quarn_V3::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                             float sliderPosition, float rotaryStartAngle,
                                             float rotaryEndAngle, juce::Slider& slider)
{
    // The halves are whole pixels, so odd sizes keep the dial on the same pixel grid as even ones.
    const float radius = (float)juce::jmin (width / 2, height / 2) - 2.0f;
    const float centreX = (float)x + (float)width * 0.5f;
    const float centreY = (float)y + (float)height * 0.5f;
    const float squareX = centreX - radius;
    const float squareY = centreY - radius;
    const float diameter = radius * 2.0f;
    const float angle = rotaryStartAngle + sliderPosition * (rotaryEndAngle - rotaryStartAngle);
    const bool enabled = slider.isEnabled();
    const bool isMouseOver = slider.isMouseOverOrDragging() && enabled;

    const juce::Colour fill = enabled ? slider.findColour (juce::Slider::rotarySliderFillColourId)
                                            .withAlpha (isMouseOver ? 1.0f : 0.7f)
                                      : disabledColour;
    g.setColour (fill);

    if (radius > largeDialRadius)
    {
        juce::Path filledArc;
        filledArc.addPieSegment (squareX, squareY, diameter, diameter, rotaryStartAngle, angle, pieThickness);
        g.fillPath (filledArc);

        const float innerRadius = radius * 0.2f;
        juce::Path pointer;
        pointer.addTriangle (-innerRadius, 0.0f, 0.0f, -radius * pieThickness * 1.1f, innerRadius, 0.0f);
        pointer.addEllipse (-innerRadius, -innerRadius, innerRadius * 2.0f, innerRadius * 2.0f);
        g.fillPath (pointer, juce::AffineTransform::rotation (angle).translated (centreX, centreY));

        g.setColour (enabled ? slider.findColour (juce::Slider::rotarySliderOutlineColourId) : disabledColour);
        juce::Path outlineArc;
        outlineArc.addPieSegment (squareX, squareY, diameter, diameter, rotaryStartAngle, rotaryEndAngle,
                                  pieThickness);
        outlineArc.closeSubPath();
        g.strokePath (outlineArc, juce::PathStrokeType (enabled ? (isMouseOver ? 2.0f : 1.2f) : 0.3f));
    }
    else
    {
        juce::Path knob;
        knob.addEllipse (-0.4f * diameter, -0.4f * diameter, diameter * 0.8f, diameter * 0.8f);
        juce::PathStrokeType (diameter * 0.1f).createStrokedPath (knob, knob);
        knob.addLineSegment (juce::Line<float> (0.0f, 0.0f, 0.0f, -radius), diameter * 0.2f);
        g.fillPath (knob, juce::AffineTransform::rotation (angle).translated (centreX, centreY));
    }
}
} // namespace quarn::skin
