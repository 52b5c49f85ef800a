/*
 * Checks a label that picks a background image and a text colour by its state code and draws its
 * text over the image. The three images are flat and distinct, so one pixel away from the text
 * identifies the state on show. Other tests count text pixels by area, count repaint requests, and
 * configure the label under a disabled parent, where the images are darkened as they are taken
 * over.
 */
#include <gtest/gtest.h>

#include "quarn/widgets/RepaintCounter.h"
#include "quarn/widgets/StateLabel.h"
#include "quarn/widgets/WidgetPixels.h"

using quarn::widgets::StateLabel;

namespace
{
const juce::Colour grey (100, 100, 100);
const juce::Colour navy (0, 0, 128);
const juce::Colour olive (128, 128, 0);

juce::Image filledImage (juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, 60, 20, true);
    image.clear (image.getBounds(), colour);
    return image;
}

// Images and colours both come in the order off, on, active. The numbers after them are the side
// margin, the top margin and the font height.
void configure (StateLabel& label)
{
    label.setAttributes (filledImage (grey), filledImage (navy), filledImage (olive), "ff0000", "00ff00", "0000ff", 3, 2, 14.0f);
    label.setBounds (0, 0, 60, 20);
}

/** The number of pixels of a colour in a rectangle of an image. */
int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    // The match is exact, so anti-aliased glyph edges, which blend with the background, are not
    // counted. Callers should therefore expect a lower bound for drawn text and not an exact
    // number.
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y) == colour)
                ++count;
    return count;
}
} // namespace

TEST (StateLabel, EachStateShowsItsImageAndOpaqueTextColour)
{
    StateLabel label;
    configure (label);

    const struct
    {
        int state;
        juce::Colour image;
        juce::Colour text;
    } cases[] = {
        {StateLabel::stateOn, navy, juce::Colour (0xff00ff00)},
        {StateLabel::stateActive, olive, juce::Colour (0xff0000ff)},
        {StateLabel::stateOff, grey, juce::Colour (0xffff0000)},
        {7, grey, juce::Colour (0xffff0000)}, // any other code shows "off"
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.state);
        label.setState (c.state);
        EXPECT_EQ (label.getState(), c.state);
        EXPECT_EQ (label.getLabelColour(), c.text);
        // Pixel (1, 18) lies inside the 3-pixel side margin, so text cannot cover it.
        EXPECT_EQ (widget_pixels::render (label).getPixelAt (1, 18), c.image);
    }
}

TEST (StateLabel, TextIsDrawnTopRightInsideTheMargins)
{
    StateLabel label;
    configure (label);
    label.setState (StateLabel::stateOn);
    label.setLabelText ("88");
    EXPECT_EQ (label.getLabelText(), "88");

    // Bold 14-pixel digits in the on colour, right-aligned within the 3-pixel side margins and below the
    // 2-pixel top margin; nothing of the text in the left half or in the margins.
    const auto image = widget_pixels::render (label);
    const juce::Colour green (0xff00ff00);
    // The area is the right half without its margin: columns 30 to 56, rows 2 to 17.
    EXPECT_GT (countPixels (image, {30, 2, 27, 16}, green), 20);
    EXPECT_EQ (countPixels (image, {0, 0, 30, 20}, green), 0);
    EXPECT_EQ (countPixels (image, {57, 0, 3, 20}, green), 0);
    EXPECT_EQ (countPixels (image, {0, 0, 60, 2}, green), 0);
}

TEST (StateLabel, UnchangedStateDoesNothingUnlessForced)
{
    StateLabel label;
    configure (label);
    label.setVisible (true);
    // The state is set before the counter goes on, so that the next call with the same state
    // really is a repeat.
    label.setState (StateLabel::stateOn);
    auto& counter = RepaintCounter::attachTo (label);

    label.setState (StateLabel::stateOn);
    EXPECT_EQ (counter.count, 0);

    label.setLabelColour (juce::Colours::white);
    // The colour change may request a repaint of its own, so the count restarts here and the check
    // below sees the forced call alone.
    counter.count = 0;
    label.setState (StateLabel::stateOn, true);
    EXPECT_GT (counter.count, 0);
    EXPECT_EQ (label.getLabelColour(), juce::Colour (0xff00ff00));
}

TEST (StateLabel, ConfiguredWhileDisabledKeepsDarkenedImages)
{
    juce::Component parent;
    StateLabel label;
    parent.addAndMakeVisible (label);
    // A JUCE component counts as disabled while its parent is, so the label is configured as a
    // disabled one although its own flag is never touched.
    parent.setEnabled (false);
    configure (label);

    // Black brightened by 0.15 (33) at alpha 0.6 over grey 100: 0.6 × 33 + 0.4 × 100 = 59.8.
    parent.setEnabled (true);
    const juce::Colour darkGrey (60, 60, 60);
    EXPECT_TRUE (widget_pixels::nearlyEqual (widget_pixels::render (label).getPixelAt (1, 18), darkGrey));

    // Configured again while enabled, the images are plain again.
    configure (label);
    EXPECT_EQ (widget_pixels::render (label).getPixelAt (1, 18), grey);
}

TEST (StateLabel, KeepsItsOwnCopiesOfTheImages)
{
    auto off = filledImage (grey);
    StateLabel label;
    label.setAttributes (off, filledImage (navy), filledImage (olive), "ffffff", "ffffff", "ffffff", 0, 0, 12.0f);
    label.setBounds (0, 0, 60, 20);
    // This repaints the pixels behind the shared handle; the label must still show the grey it was
    // given.
    off.clear (off.getBounds(), juce::Colours::red);
    EXPECT_EQ (widget_pixels::render (label).getPixelAt (1, 18), grey);
}
