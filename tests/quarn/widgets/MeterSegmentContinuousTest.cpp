#include <gtest/gtest.h>

#include "quarn/widgets/MeterBar.h"
#include "quarn/widgets/MeterSegmentContinuous.h"
#include "quarn/widgets/RepaintCounter.h"
#include "quarn/widgets/WidgetPixels.h"

using quarn::widgets::MeterBar;
using quarn::widgets::MeterSegmentContinuous;
namespace MeterOrientation = quarn::widgets::MeterOrientation;

namespace
{
const juce::Colour red (255, 0, 0);
// Red at a fifth of its HSB brightness: 0.2 × 255 = 51.
const juce::Colour dimRed (51, 0, 0);
const juce::Colour white (255, 255, 255);
constexpr float empty = -144.0f;

/** A segment for [-10, 0) dB, 11 pixels along its axis (last pixel 10) and 6 across. */
struct SegmentFixture
{
    explicit SegmentFixture (int orientation)
    {
        segment.setThresholdAndRange (-10.0f, 10.0f, 0.0f, false);
        segment.setColours (red, white);
        segment.setOrientation (orientation);
        const bool vertical = orientation >= MeterOrientation::vertical;
        segment.setSize (vertical ? 6 : 11, vertical ? 11 : 6);
    }

    /** The pixel at a position along the axis and one across it. */
    juce::Colour pixel (const juce::Image& image, int along, int across) const
    {
        const bool vertical = segment.getOrientation() >= MeterOrientation::vertical;
        return vertical ? image.getPixelAt (across, along) : image.getPixelAt (along, across);
    }

    MeterSegmentContinuous segment;
};
} // namespace

TEST (MeterSegmentContinuous, LevelsToFractions)
{
    MeterSegmentContinuous segment;
    // [-10, -5) dB; the segment above has 0.5 dB per pixel, so the edge reaches -4.75 dB.
    EXPECT_FLOAT_EQ (segment.setThresholdAndRange (-10.0f, 5.0f, 0.5f, false), -5.0f);
    EXPECT_FLOAT_EQ (segment.getEdgeThreshold(), -4.75f);

    const struct
    {
        float level;
        float barFraction;
        float peakFraction;
    } cases[] = {
        {-10.5f, -1.0f, -1.0f}, // below the segment
        {-10.0f, 0.0f, 0.0f},   // at the lower threshold
        {-7.5f, 0.5f, 0.5f},
        {-5.0f, 1.0f, 2.0f},   // at the upper threshold: full bar, marker at the upper edge
        {-4.8f, 1.0f, 2.0f},   // within half a pixel of the segment above
        {-4.75f, 1.0f, -1.0f}, // beyond that: the segment above draws it
        {3.0f, 1.0f, -1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        segment.setLevels (c.level, c.level, c.level, c.level);
        EXPECT_FLOAT_EQ (segment.getBarFraction(), c.barFraction);
        EXPECT_FLOAT_EQ (segment.getBarPeakFraction(), c.peakFraction);
        EXPECT_FLOAT_EQ (segment.getMarkerFraction(), c.peakFraction);
        EXPECT_FLOAT_EQ (segment.getMarkerPeakFraction(), c.peakFraction);
    }

    // The top segment keeps every level above it at its top.
    segment.setThresholdAndRange (-10.0f, 5.0f, 0.5f, true);
    segment.setLevels (3.0f, 3.0f, 3.0f, 3.0f);
    EXPECT_FLOAT_EQ (segment.getBarPeakFraction(), 1.0f);
    EXPECT_FLOAT_EQ (segment.getMarkerPeakFraction(), 1.0f);
}

TEST (MeterSegmentContinuous, LevelAtABorderFillsTheLowerSegmentOnly)
{
    MeterBar bar;
    bar.appendContinuousSegment (-10.0f, 10.0f, 0.0f, true, 11, 0, red, white);
    bar.appendContinuousSegment (-20.0f, 10.0f, 10.0f / 11.0f, false, 11, 0, red, white);
    bar.setBarLevels (-10.0f, empty);
    EXPECT_FLOAT_EQ (dynamic_cast<MeterSegmentContinuous*> (bar.getSegment (0))->getBarFraction(), 0.0f);
    EXPECT_FLOAT_EQ (dynamic_cast<MeterSegmentContinuous*> (bar.getSegment (1))->getBarFraction(), 1.0f);
}

TEST (MeterSegmentContinuous, DimColourIsAFifthOfTheBrightness)
{
    MeterSegmentContinuous segment;
    segment.setColours (red, white);
    EXPECT_EQ (segment.getDimColour(), dimRed);
}

TEST (MeterSegmentContinuous, LitFractionAndTheSharedPixelAtTheSplit)
{
    // Level -7 dB is 0.3 of the segment. Along 10 pixels: orientations 1 and 2 light round(10 × 0.3) = 3
    // pixels plus the shared one at the split (10 - 3 = 7), which the lit rectangle paints last;
    // orientations 0 and 3 light from the start up to split = 10 - round(10 × 0.7) = 3, where the dim
    // rectangle, painted last, owns the shared pixel.
    const struct
    {
        int orientation;
        int firstLit;
        int lastLit;
    } cases[] = {
        {MeterOrientation::horizontal, 0, 2},
        {MeterOrientation::horizontalInverted, 7, 10},
        {MeterOrientation::vertical, 7, 10},
        {MeterOrientation::verticalInverted, 0, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.orientation);
        SegmentFixture fixture (c.orientation);
        fixture.segment.setLevels (-7.0f, empty, empty, empty);
        const auto image = widget_pixels::render (fixture.segment);

        for (int along = 0; along <= 10; ++along)
        {
            const bool lit = along >= c.firstLit && along <= c.lastLit;
            for (int across = 1; across <= 4; ++across)
                EXPECT_EQ (fixture.pixel (image, along, across), lit ? red : dimRed) << along << ", " << across;
            // The outer pixels across the axis stay clear: the bar's black shows there.
            EXPECT_EQ (fixture.pixel (image, along, 0).getAlpha(), 0);
            EXPECT_EQ (fixture.pixel (image, along, 5).getAlpha(), 0);
        }
    }
}

TEST (MeterSegmentContinuous, EmptyAndFullSegments)
{
    SegmentFixture fixture (MeterOrientation::vertical);
    fixture.segment.setLevels (-20.0f, empty, empty, empty);
    auto image = widget_pixels::render (fixture.segment);
    EXPECT_EQ (fixture.pixel (image, 0, 2), dimRed);
    EXPECT_EQ (fixture.pixel (image, 10, 2), dimRed);

    fixture.segment.setLevels (0.0f, empty, empty, empty);
    image = widget_pixels::render (fixture.segment);
    EXPECT_EQ (fixture.pixel (image, 0, 2), red);
    EXPECT_EQ (fixture.pixel (image, 10, 2), red);
}

TEST (MeterSegmentContinuous, MarkersAreTwoPixelsThickAtTheirLevel)
{
    // A peak at -7 dB (0.3): the marker starts at 10 - round(10 × v) with v = 0.3 (orientations 1, 2)
    // or 0.7 (orientations 0, 3) and covers that pixel and the next.
    const struct
    {
        int orientation;
        int first;
    } cases[] = {
        {MeterOrientation::horizontal, 3},
        {MeterOrientation::horizontalInverted, 7},
        {MeterOrientation::vertical, 7},
        {MeterOrientation::verticalInverted, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.orientation);
        SegmentFixture fixture (c.orientation);
        fixture.segment.setLevels (empty, -7.0f, empty, empty);
        const auto image = widget_pixels::render (fixture.segment);

        for (int along = 0; along <= 10; ++along)
        {
            const bool marker = along == c.first || along == c.first + 1;
            EXPECT_EQ (fixture.pixel (image, along, 1), marker ? white : dimRed) << along;
            EXPECT_EQ (fixture.pixel (image, along, 4), marker ? white : dimRed) << along;
        }
    }
}

TEST (MeterSegmentContinuous, MarkerLevelUsesTheSegmentColourOverTheBar)
{
    SegmentFixture fixture (MeterOrientation::vertical);
    // Bar at -7 dB (lit rows 7…10), marker at -5 dB (rows 5, 6), marker peak at -2 dB (rows 2, 3).
    fixture.segment.setLevels (-7.0f, empty, -5.0f, -2.0f);
    const auto image = widget_pixels::render (fixture.segment);
    const juce::Colour expected[] = {dimRed, dimRed, white, white, dimRed, red, red, red, red, red, red};
    for (int row = 0; row <= 10; ++row)
        EXPECT_EQ (fixture.pixel (image, row, 2), expected[row]) << row;
}

TEST (MeterSegmentContinuous, EdgeMarkerShowsOnBothSidesOfABorder)
{
    // Two segments of 11 pixels: [-10, 0) on top of [-20, -10). A peak at -9.8 dB lies within half a
    // pixel (10/11 dB per pixel) above the lower segment: it draws the marker at its upper edge, and
    // the upper segment draws it at its lower edge (0.02 of 10 pixels rounds to 0).
    const struct
    {
        int orientation;
        std::vector<int> markerRows;
    } cases[] = {
        // Upper segment at rows 0…10: its marker on row 10 (row 11 clipped); the lower segment's on
        // its row 0 (its row -1 clipped), bar row 11.
        {MeterOrientation::vertical, {10, 11}},
        // Upper segment at rows 11…21, lit from the top: its marker on its rows 0 and 1 (bar rows 11,
        // 12); the lower segment's at its upper edge, its last row (bar row 10).
        {MeterOrientation::verticalInverted, {10, 11, 12}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.orientation);
        MeterBar bar;
        bar.appendContinuousSegment (-10.0f, 10.0f, 0.0f, false, 11, 0, red, white);
        bar.appendContinuousSegment (-20.0f, 10.0f, 10.0f / 11.0f, false, 11, 0, red, white);
        bar.setSegmentWidth (6);
        bar.setOrientation (c.orientation);
        bar.setBarLevels (empty, -9.8f);

        const auto image = widget_pixels::render (bar);
        for (int row = 0; row < 22; ++row)
        {
            const bool marker = std::find (c.markerRows.begin(), c.markerRows.end(), row) != c.markerRows.end();
            EXPECT_EQ (image.getPixelAt (3, row), marker ? white : dimRed) << row;
        }
    }
}

TEST (MeterSegmentContinuous, PeakAboveTheTopSegmentShowsAtItsTop)
{
    MeterBar bar;
    bar.appendContinuousSegment (-10.0f, 10.0f, 0.0f, true, 12, 0, red, white);
    bar.setSegmentWidth (6);
    bar.setBarLevels (-20.0f, 6.0f);
    // The top segment spans bar rows 1…11; fraction 1 puts the marker on its rows 0 and 1.
    const auto image = widget_pixels::render (bar);
    EXPECT_EQ (image.getPixelAt (3, 0), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (3, 1), white);
    EXPECT_EQ (image.getPixelAt (3, 2), white);
    EXPECT_EQ (image.getPixelAt (3, 3), dimRed);
}

TEST (MeterSegmentContinuous, RepaintsOnlyWhenAFractionChanges)
{
    SegmentFixture fixture (MeterOrientation::vertical);
    fixture.segment.setVisible (true);
    fixture.segment.setLevels (-5.0f, -5.0f, empty, empty);
    auto& counter = RepaintCounter::attachTo (fixture.segment);

    fixture.segment.setLevels (-5.0f, -5.0f, empty, empty);
    EXPECT_EQ (counter.count, 0);
    // Both levels above the segment's range: a full bar and a lost marker, whatever the exact level.
    fixture.segment.setLevels (1.0f, 1.0f, empty, empty);
    fixture.segment.setLevels (2.0f, 3.0f, empty, -20.0f);
    EXPECT_EQ (counter.count, 1);
    fixture.segment.setLevels (2.0f, 3.0f, -3.0f, -20.0f);
    EXPECT_EQ (counter.count, 2);
}
