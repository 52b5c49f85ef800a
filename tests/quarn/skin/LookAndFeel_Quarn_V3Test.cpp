/*
 * Renders rotary sliders into a transparent image and probes single pixels to verify the shapes
 * and colours drawn. drawSlider() does the rendering for each test, with a travel of half a turn
 * on the right-hand side, so the left side shows what happens outside the travel. The probe points
 * follow from the radii given in the tests, which differ between the large dial and the small
 * ring.
 */
#include <gtest/gtest.h>

#include "quarn/skin/LookAndFeel_Quarn_V3.h"

namespace
{
// Pure red and pure blue share no channel, so one channel value tells which of the two colours
// reached a pixel.
const juce::Colour fillColour (0xffff0000);
const juce::Colour outlineColour (0xff0000ff);

/** Draws a rotary slider of the given size whose travel runs from 12 to 6 o'clock, clockwise. */
juce::Image drawSlider (int size, float position, bool enabled)
{
    quarn::skin::LookAndFeel_Quarn_V3 lookAndFeel;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setColour (juce::Slider::rotarySliderFillColourId, fillColour);
    slider.setColour (juce::Slider::rotarySliderOutlineColourId, outlineColour);
    slider.setEnabled (enabled);

    // Cleared on creation, so an alpha of 0 later means that nothing was drawn there.
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    lookAndFeel.drawRotarySlider (g, 0, 0, size, size, position, 0.0f, juce::MathConstants<float>::pi, slider);
    return image;
}
} // namespace

TEST (LookAndFeel_Quarn_V3, LargeDialFillsThePieUpToThePosition)
{
    // 40 x 40: radius 18, pie between 12.6 and 18 pixels from the centre (20, 20).
    const auto full = drawSlider (40, 1.0f, true);
    // The centre of this pixel is 15.5 pixels right of the dial's centre, inside the 12.6 to 18
    // band and halfway along the travel.
    const auto atThreeOClock = full.getPixelAt (35, 20);
    EXPECT_GT (atThreeOClock.getRed(), 250);
    EXPECT_EQ (atThreeOClock.getBlue(), 0);
    EXPECT_NEAR (atThreeOClock.getFloatAlpha(), 0.7f, 0.01f);
    EXPECT_EQ (full.getPixelAt (4, 20).getAlpha(), 0) << "outside the travel nothing is drawn";

    const auto empty = drawSlider (40, 0.0f, true);
    EXPECT_EQ (empty.getPixelAt (35, 20).getAlpha(), 0) << "position 0 fills no pie area";
    // Only 9.5 pixels above the centre, inside the pie's inner radius, so the red here cannot come
    // from the pie.
    EXPECT_GT (empty.getPixelAt (20, 10).getRed(), 200) << "the pointer stands at 12 o'clock";
}

TEST (LookAndFeel_Quarn_V3, DisabledDialIsHalfTransparentGrey)
{
    const auto pixel = drawSlider (40, 1.0f, false).getPixelAt (35, 20);
    EXPECT_NEAR (pixel.getAlpha(), 0x80, 2);
    EXPECT_NEAR (pixel.getRed(), 0x80, 2);
    EXPECT_NEAR (pixel.getGreen(), 0x80, 2);
    EXPECT_NEAR (pixel.getBlue(), 0x80, 2);
}

TEST (LookAndFeel_Quarn_V3, SmallSliderIsARingWithALine)
{
    // 20 x 20: radius 8, a ring of radius 6.4 (stroke 1.6) all round, whatever the position.
    const auto image = drawSlider (20, 0.0f, true);
    // 6.5 pixels left of the centre, within the stroke that runs from 5.6 to 7.2.
    EXPECT_GT (image.getPixelAt (3, 10).getRed(), 200) << "the ring is closed on the side outside the travel";
    EXPECT_GT (image.getPixelAt (10, 5).getRed(), 200) << "the line points to 12 o'clock";
    EXPECT_EQ (image.getPixelAt (10, 13).getAlpha(), 0) << "inside the ring below the centre";
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
}
