#include <gtest/gtest.h>

#include "quarn/widgets/MeterSegmentDiscrete.h"
#include "quarn/widgets/RepaintCounter.h"
#include "quarn/widgets/WidgetPixels.h"

using quarn::widgets::MeterSegmentDiscrete;

namespace
{
const juce::Colour red (255, 0, 0);
const juce::Colour white (255, 255, 255);
constexpr float empty = -144.0f;
} // namespace

TEST (MeterSegmentDiscrete, BrightnessWithoutAfterglowFollowsTheLevel)
{
    MeterSegmentDiscrete cell (0.0f, 1.0f);
    EXPECT_FLOAT_EQ (cell.setThresholdAndRange (-10.0f, 4.0f, false), -6.0f);

    const struct
    {
        float barLevel;
        float markerLevel;
        float brightness;
    } cases[] = {
        {-11.0f, empty, 0.0f},
        {-10.0f, empty, 0.0f},
        {-9.0f, empty, 0.25f},
        {-6.0f, empty, 1.0f}, // at the upper threshold and above: a full cell below the level
        {5.0f, empty, 1.0f},
        {-11.0f, -7.0f, 1.0f}, // a marker inside the cell lights it whole
        {-9.0f, -7.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        cell.setLevels (c.barLevel, empty, c.markerLevel, empty);
        EXPECT_FLOAT_EQ (cell.getBrightness(), c.brightness) << c.barLevel << " / " << c.markerLevel;
    }
}

TEST (MeterSegmentDiscrete, AfterglowLightsOnlyTheCellHoldingTheLevelAndFades)
{
    MeterSegmentDiscrete cell (0.5f, 0.5f);
    cell.setThresholdAndRange (-10.0f, 4.0f, false);

    // A level above the cell leaves it dark (dot display); inside it lights it whole.
    cell.setLevels (0.0f, empty, empty, empty);
    EXPECT_EQ (cell.getBrightness(), 0.0f);
    cell.setLevels (-9.0f, empty, empty, empty);
    EXPECT_EQ (cell.getBrightness(), 1.0f);

    // The level falls away: each update halves the brightness until it is at most 0.001 (2^-10), after
    // which the cell takes its target directly.
    float expected = 1.0f;
    for (int update = 1; update <= 10; ++update)
    {
        expected *= 0.5f;
        cell.setLevels (empty, empty, empty, empty);
        EXPECT_FLOAT_EQ (cell.getBrightness(), expected) << update;
    }
    cell.setLevels (empty, empty, empty, empty);
    EXPECT_EQ (cell.getBrightness(), 0.0f);

    // Back inside while still glowing: 0.5 × 1 + 0.5 × 0.5.
    cell.setLevels (-9.0f, empty, empty, empty);
    cell.setLevels (empty, empty, empty, empty);
    cell.setLevels (-9.0f, empty, empty, empty);
    EXPECT_FLOAT_EQ (cell.getBrightness(), 0.75f);

    // The top cell stays lit for levels above it.
    MeterSegmentDiscrete top (0.5f, 0.5f);
    top.setThresholdAndRange (-1.0f, 1.0f, true);
    top.setLevels (3.0f, empty, empty, empty);
    EXPECT_EQ (top.getBrightness(), 1.0f);
}

TEST (MeterSegmentDiscrete, PeakBorderForPeaksInsideTheCell)
{
    MeterSegmentDiscrete cell (0.0f, 1.0f);
    cell.setThresholdAndRange (-10.0f, 4.0f, false);
    const struct
    {
        float barPeak;
        float markerPeak;
        bool peakOn;
    } cases[] = {
        {-10.0f, empty, true},
        {-6.1f, empty, true},
        {-6.0f, empty, false},
        {empty, -8.0f, true},
        {-11.0f, 0.0f, false},
    };
    for (const auto& c : cases)
    {
        cell.setLevels (empty, c.barPeak, empty, c.markerPeak);
        EXPECT_EQ (cell.isPeakOn(), c.peakOn) << c.barPeak << " / " << c.markerPeak;
    }

    // The top cell also shows every peak above it.
    MeterSegmentDiscrete top (0.0f, 1.0f);
    top.setThresholdAndRange (-1.0f, 1.0f, true);
    top.setLevels (empty, empty, empty, 2.0f);
    EXPECT_TRUE (top.isPeakOn());

    // New thresholds clear the border.
    cell.setLevels (empty, -8.0f, empty, empty);
    cell.setThresholdAndRange (-10.0f, 4.0f, false);
    EXPECT_FALSE (cell.isPeakOn());
}

TEST (MeterSegmentDiscrete, PaintsTheHsbBrightnessProducts)
{
    MeterSegmentDiscrete cell (0.0f, 1.0f);
    cell.setThresholdAndRange (-10.0f, 4.0f, false);
    cell.setColours (red, white);
    cell.setSize (8, 8);

    const struct
    {
        float barLevel;
        float barPeak;
        juce::uint8 fill;   // 255 × (0.2 + 0.8 b)
        juce::uint8 border; // 255 × (0.25 + 0.7 b)
    } cases[] = {
        {empty, empty, 51, 64},   // b = 0: 51, 63.75
        {-9.0f, -8.0f, 102, 108}, // b = 0.25: 102, 108.375
        {-6.0f, empty, 255, 242}, // b = 1: 255, 242.25
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.barLevel);
        cell.setLevels (c.barLevel, c.barPeak, empty, empty);
        const auto image = widget_pixels::render (cell);

        EXPECT_EQ (image.getPixelAt (2, 2), juce::Colour (c.fill, 0, 0));
        EXPECT_EQ (image.getPixelAt (5, 4), juce::Colour (c.fill, 0, 0));
        EXPECT_EQ (image.getPixelAt (1, 1), juce::Colour (c.border, 0, 0));
        EXPECT_EQ (image.getPixelAt (6, 3), juce::Colour (c.border, 0, 0));
        EXPECT_EQ (image.getPixelAt (4, 6), juce::Colour (c.border, 0, 0));

        // The outer ring is the peak border, or left clear.
        const bool peak = c.barPeak == -8.0f; // the only peak inside the cell
        for (const auto& point : {juce::Point<int> (0, 0), juce::Point<int> (7, 4), juce::Point<int> (3, 7)})
        {
            if (peak)
                EXPECT_EQ (image.getPixelAt (point.x, point.y), white) << point.toString();
            else
                EXPECT_EQ (image.getPixelAt (point.x, point.y).getAlpha(), 0) << point.toString();
        }
    }
}

TEST (MeterSegmentDiscrete, RepaintsOnlyWhenBrightnessOrBorderChanges)
{
    MeterSegmentDiscrete cell (0.0f, 1.0f);
    cell.setThresholdAndRange (-10.0f, 4.0f, false);
    cell.setSize (8, 8);
    cell.setVisible (true);
    auto& counter = RepaintCounter::attachTo (cell);

    cell.setLevels (-9.0f, -8.0f, empty, empty);
    cell.setLevels (-9.0f, -8.0f, empty, empty);
    cell.setLevels (-9.0f, -7.0f, empty, -20.0f); // same brightness, same border
    EXPECT_EQ (counter.count, 1);
    cell.setLevels (-9.0f, -5.0f, empty, empty);
    EXPECT_EQ (counter.count, 2);
}
