/*
 * Checks how a value from 0 to 1 becomes a pixel position for the needle image, and when a change
 * of value asks for a repaint. Each meter gets its images and margins first, then its bounds, then
 * its values. The images are flat colours, so a single pixel read from an off-screen render tells
 * whether the needle or the background was drawn there.
 */
#include <gtest/gtest.h>

#include "quarn/widgets/NeedleMeter.h"
#include "quarn/widgets/RepaintCounter.h"
#include "quarn/widgets/WidgetPixels.h"

using quarn::widgets::NeedleMeter;

namespace
{
const juce::Colour blue (0, 0, 255);
const juce::Colour white (255, 255, 255);

juce::Image filledImage (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    image.clear (image.getBounds(), colour);
    return image;
}
} // namespace

TEST (NeedleMeter, HorizontalTravelAndRoundingAwayFromZero)
{
    NeedleMeter meter;
    meter.setImages (filledImage (200, 20, blue), filledImage (3, 10, white), 4, 5);
    meter.setBounds (0, 0, 200, 20);
    EXPECT_FALSE (meter.getIsVertical());
    // 200 - 2 × 4 - 3.
    EXPECT_EQ (meter.getTravel(), 189);
    // Until a value is set the position is -1, which no value can give here: the lowest is the
    // left margin, 4.
    EXPECT_EQ (meter.getPosition(), -1);

    // 189 × 0.5 = 94.5 rounds to 95, plus the left margin.
    meter.setValue (0.5f);
    EXPECT_EQ (meter.getPosition(), 99);

    const auto image = widget_pixels::render (meter);
    EXPECT_EQ (image.getPixelAt (98, 10), blue);
    EXPECT_EQ (image.getPixelAt (99, 10), white);
    EXPECT_EQ (image.getPixelAt (101, 10), white);
    EXPECT_EQ (image.getPixelAt (102, 10), blue);
    // The needle hangs from the top margin, 10 pixels high: rows 5 … 14.
    EXPECT_EQ (image.getPixelAt (100, 4), blue);
    EXPECT_EQ (image.getPixelAt (100, 5), white);
    EXPECT_EQ (image.getPixelAt (100, 14), white);
    EXPECT_EQ (image.getPixelAt (100, 15), blue);

    meter.setValue (0.0f);
    EXPECT_EQ (meter.getPosition(), 4);
    // The needle now covers columns 193 to 195, which leaves the same 4 pixels free on the right
    // as on the left.
    meter.setValue (1.0f);
    EXPECT_EQ (meter.getPosition(), 193);
}

TEST (NeedleMeter, TallerThanWideMovesDownwards)
{
    NeedleMeter meter;
    // The needle moves along the height here, so the top margin of 4 is the one taken off twice:
    // 200 - 2 × 4 - 3 = 189. The left margin of 6 places the needle across the axis, from column 6
    // on.
    meter.setImages (filledImage (20, 200, blue), filledImage (10, 3, white), 6, 4);
    meter.setBounds (0, 0, 20, 200);
    EXPECT_TRUE (meter.getIsVertical());
    EXPECT_EQ (meter.getTravel(), 189);

    meter.setValue (0.25f); // 47.25 → 47
    EXPECT_EQ (meter.getPosition(), 51);
    meter.setValue (1.0f);
    EXPECT_EQ (meter.getPosition(), 193);

    const auto image = widget_pixels::render (meter);
    EXPECT_EQ (image.getPixelAt (10, 192), blue);
    EXPECT_EQ (image.getPixelAt (10, 193), white);
    EXPECT_EQ (image.getPixelAt (10, 195), white);
    EXPECT_EQ (image.getPixelAt (5, 194), blue);
    EXPECT_EQ (image.getPixelAt (6, 194), white);
}

TEST (NeedleMeter, RepaintsOnlyWhenTheNeedleMovesAPixel)
{
    NeedleMeter meter;
    meter.setImages (filledImage (200, 20, blue), filledImage (3, 10, white), 4, 5);
    meter.setBounds (0, 0, 200, 20);
    meter.setVisible (true);
    auto& counter = RepaintCounter::attachTo (meter);

    // The first call moves the needle from -1 to 99 and accounts for the one repaint; the second
    // leaves it at 99.
    meter.setValue (0.5f);
    meter.setValue (0.5f);
    EXPECT_EQ (counter.count, 1);
    // 189 × 0.501 = 94.689: still pixel 95.
    meter.setValue (0.501f);
    EXPECT_EQ (counter.count, 1);
    // 189 × 0.6 = 113.4 rounds to 113, so the needle moves from 99 to 117.
    meter.setValue (0.6f);
    EXPECT_EQ (counter.count, 2);
}

TEST (NeedleMeter, KeepsItsOwnCopiesOfTheImages)
{
    auto background = filledImage (200, 20, blue);
    NeedleMeter meter;
    meter.setImages (background, filledImage (3, 10, white), 4, 5);
    meter.setBounds (0, 0, 200, 20);
    meter.setValue (0.0f);

    // A juce::Image is a shared handle to its pixels, so a meter holding a mere handle would turn
    // red too. The needle covers columns 4 to 6 at value 0, which leaves column 150 to the
    // background.
    background.clear (background.getBounds(), juce::Colours::red);
    EXPECT_EQ (widget_pixels::render (meter).getPixelAt (150, 10), blue);
}
