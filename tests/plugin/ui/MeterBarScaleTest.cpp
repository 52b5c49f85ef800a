// The K-System scales of the plug-in's meter bar, checked segment by segment against the scale tables:
// count, levels covered, zone colour and length of every segment, in all four metering modes, normal
// and expanded, continuous and discrete.
#include <gtest/gtest.h>

#include "plugin/ui/MeterBar.h"
#include "quarn/widgets/MeterSegmentContinuous.h"
#include "quarn/widgets/MeterSegmentDiscrete.h"

using namespace orvane;

namespace
{
// The values index the array from zoneColours(), so both must keep the same order.
enum Zone
{
    red,
    amber,
    green,
    nonlinear
};

/** Consecutive segments alike: how many, dB each, zone, length in scale units. */
struct Run
{
    int count;
    double decibelEach;
    Zone zone;
    // Multiplied by segmentUnit this gives pixels: 2 units are 10 pixels.
    int units;
};

// One metering mode as a table read from the top of the bar down. Each segment's lower level is
// the upper level of the next, so only the top level is stored.
struct Scale
{
    const char* name;
    // Passed to buildSegments as it is; 0 selects the Normal scale.
    int crestFactor;
    bool expanded;
    // Upper level of segment 0. The expanded K-20 scale starts at -15.5, so its five red steps of
    // 0.1 dB end at -16.0, where amber begins on the normal K-20 scale too.
    double topDecibel;
    std::vector<Run> runs;
};

const std::vector<Scale>& scales()
{
    // Every row must add up to 104 units. K-20 has 4 + 28 + 8 + 48 + 3 + 9 + 4 = 104 units in 51
    // segments and reaches down to -90 dB; an expanded row has 52 segments of 2 units and covers
    // 5.2 dB.
    static const std::vector<Scale> all{
        {"K-20", 20, false, 0.0, {{4, 0.5, red, 1}, {14, 1, red, 2}, {4, 1, amber, 2}, {24, 1, green, 2}, {1, 6, nonlinear, 3}, {3, 10, nonlinear, 3}, {1, 10, nonlinear, 4}}},
        {"K-14", 14, false, 0.0, {{4, 0.5, red, 1}, {8, 1, red, 2}, {4, 1, amber, 2}, {30, 1, green, 2}, {4, 10, nonlinear, 3}, {1, 10, nonlinear, 4}}},
        {"K-12", 12, false, 0.0, {{4, 0.5, red, 1}, {6, 1, red, 2}, {4, 1, amber, 2}, {30, 1, green, 2}, {5, 10, nonlinear, 3}, {1, 10, nonlinear, 5}}},
        {"Normal", 0, false, 0.0, {{4, 0.5, red, 1}, {8, 1, red, 2}, {8, 1, amber, 2}, {22, 1, green, 2}, {6, 10, nonlinear, 4}}},
        {"K-20 expanded", 20, true, -15.5, {{5, 0.1, red, 2}, {40, 0.1, amber, 2}, {7, 0.1, green, 2}}},
        {"K-14 expanded", 14, true, -9.5, {{5, 0.1, red, 2}, {40, 0.1, amber, 2}, {7, 0.1, green, 2}}},
        {"K-12 expanded", 12, true, -7.5, {{5, 0.1, red, 2}, {40, 0.1, amber, 2}, {7, 0.1, green, 2}}},
        {"Normal expanded", 0, true, -17.5, {{5, 0.1, amber, 2}, {47, 0.1, green, 2}}},
    };
    return all;
}

constexpr int segmentUnit = 5;

/** Zone colours; the nonlinear zone gets its own hue here so that it can be told from green. */
juce::Array<juce::Colour> zoneColours()
{
    return {juce::Colour (0.0f, 1.0f, 1.0f, 1.0f), juce::Colour (0.18f, 1.0f, 1.0f, 1.0f),
            juce::Colour (0.3f, 1.0f, 1.0f, 1.0f), juce::Colour (0.6f, 1.0f, 1.0f, 1.0f)};
}

/** The colour a discrete cell fills its inside with when unlit. */
juce::Colour unlitCellColour (quarn::widgets::MeterSegment& cell)
{
    // The centre pixel keeps clear of the cell's border. No levels are set in expectScale, so the
    // cell is drawn unlit.
    const auto image = cell.createComponentSnapshot (cell.getLocalBounds());
    return image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2);
}

// Builds one bar and walks it in step with the table, carrying the level, the previous segment and
// its dB per pixel from one segment to the next. A failed ASSERT leaves only this function, so the
// caller goes on with the next scale.
void expectScale (const Scale& scale, bool discrete)
{
    MeterBar bar;
    bar.buildSegments (scale.crestFactor, discrete, scale.expanded, quarn::widgets::MeterOrientation::vertical,
                       segmentUnit, zoneColours());

    int expectedCount = 0;
    int totalUnits = 0;
    for (const auto& run : scale.runs)
    {
        expectedCount += run.count;
        totalUnits += run.count * run.units;
    }
    // Checked first, so that a slip in a table row is not mistaken for a fault of the bar.
    ASSERT_EQ (totalUnits, 104) << "the table itself";
    ASSERT_EQ (bar.getNumSegments(), expectedCount);
    // Discrete cells overlap by one pixel, which leaves one extra border line at the end: 521
    // pixels instead of 520.
    EXPECT_EQ (bar.getBarLength(), discrete ? 104 * segmentUnit + 1 : 104 * segmentUnit);

    int index = 0;
    double upper = scale.topDecibel;
    // Nothing lies above the first segment, so its edge threshold must equal its upper level.
    double previousDecibelPerPixel = 0.0;
    const juce::Component* previous = nullptr;

    for (const auto& run : scale.runs)
    {
        for (int n = 0; n < run.count; ++n, ++index)
        {
            SCOPED_TRACE ("segment " + std::to_string (index));
            const double lower = upper - run.decibelEach;
            // On the normal scales the first continuous segment leaves the topmost pixel free: it
            // starts at 1 and is one pixel shorter, so its bottom stays at 5. The expanded scales
            // have no such gap.
            const bool isTop = index == 0 && !scale.expanded;
            const auto colour = zoneColours()[run.zone];
            auto* segment = bar.getSegment (index);

            if (discrete)
            {
                auto* cell = dynamic_cast<quarn::widgets::MeterSegmentDiscrete*> (segment);
                ASSERT_NE (cell, nullptr);
                // The table level is summed in double steps such as 0.1, which have no exact
                // binary form, hence a tolerance instead of equality.
                EXPECT_NEAR (cell->getLowerThreshold(), lower, 1e-4);
                EXPECT_NEAR (cell->getUpperThreshold(), upper, 1e-4);
                EXPECT_EQ (cell->getHeight(), run.units * segmentUnit + 1);
                if (previous != nullptr)
                {
                    // A cell of one unit is 6 pixels high and the next one starts at 5.
                    EXPECT_EQ (cell->getY(), previous->getBottom() - 1) << "cells share their border line";
                }
                EXPECT_EQ (unlitCellColour (*cell), colour.withMultipliedBrightness (0.2f));
            }
            else
            {
                auto* part = dynamic_cast<quarn::widgets::MeterSegmentContinuous*> (segment);
                ASSERT_NE (part, nullptr);
                EXPECT_NEAR (part->getLowerThreshold(), lower, 1e-4);
                EXPECT_NEAR (part->getUpperThreshold(), upper, 1e-4);
                // The edge lies half a pixel's worth of the segment above over the upper level. In
                // K-20, segment 4 starts at -2.0 below a segment of 0.5 dB over 5 pixels, so its
                // edge is -2.0 + 0.05 = -1.95.
                EXPECT_NEAR (part->getEdgeThreshold(), upper + 0.5 * previousDecibelPerPixel, 1e-5);
                EXPECT_EQ (part->getHeight(), run.units * segmentUnit - (isTop ? 1 : 0));
                EXPECT_EQ (part->getY(), previous != nullptr ? previous->getBottom() : (isTop ? 1 : 0));
                EXPECT_EQ (part->getDimColour(), colour.withMultipliedBrightness (0.2f));
            }

            previous = segment;
            // Uses the full length in units, also for the shortened top segment: 0.5 dB over 5
            // pixels, not over 4.
            previousDecibelPerPixel = run.decibelEach / (run.units * segmentUnit);
            upper = lower;
        }
    }
    EXPECT_EQ (previous->getBottom(), bar.getBarLength());
}
} // namespace

TEST (MeterBarScale, EveryModeContinuous)
{
    for (const auto& scale : scales())
    {
        SCOPED_TRACE (scale.name);
        expectScale (scale, false);
    }
}

TEST (MeterBarScale, EveryModeDiscrete)
{
    for (const auto& scale : scales())
    {
        SCOPED_TRACE (scale.name);
        expectScale (scale, true);
    }
}

TEST (MeterBarScale, UnknownCrestFactorIsK20)
{
    MeterBar bar;
    // 7 is the crest factor of no table row. The K-20 row has 4 + 14 + 4 + 24 + 1 + 3 + 1 = 51
    // segments.
    bar.buildSegments (7, false, false, quarn::widgets::MeterOrientation::vertical, segmentUnit, zoneColours());
    ASSERT_EQ (bar.getNumSegments(), 51);
    // 4 half-dB and 14 one-dB red segments come before it, so its upper level is -(2 + 14) = -16.
    auto* amberStart = dynamic_cast<quarn::widgets::MeterSegmentContinuous*> (bar.getSegment (18));
    ASSERT_NE (amberStart, nullptr);
    EXPECT_FLOAT_EQ (amberStart->getUpperThreshold(), -16.0f);
}

TEST (MeterBarScale, K20BorderBetweenRedAndAmber)
{
    MeterBar bar;
    bar.buildSegments (20, false, false, quarn::widgets::MeterOrientation::vertical, segmentUnit, zoneColours());
    auto segment = [&bar] (int i)
    { return dynamic_cast<quarn::widgets::MeterSegmentContinuous*> (bar.getSegment (i)); };

    // Segment 17 covers -16 to -15 and segment 18 covers -17 to -16, so this level fills 18 and
    // only touches the bottom of 17. The peak of -144 lies far below the scale.
    bar.setBarLevels (-16.0f, -144.0f);
    EXPECT_FLOAT_EQ (segment (18)->getBarFraction(), 1.0f);
    EXPECT_LE (segment (17)->getBarFraction(), 0.0f) << "-16.0 dBFS shows nothing in the red zone";

    bar.setBarLevels (-15.9f, -144.0f);
    // 0.1 dB into a segment of 1 dB fills a tenth of it.
    EXPECT_NEAR (segment (17)->getBarFraction(), 0.1f, 1e-5);
    EXPECT_FLOAT_EQ (segment (18)->getBarFraction(), 1.0f);
}

TEST (MeterBarScale, OverloadPeakStaysAtTheTopOfTheNormalScale)
{
    MeterBar bar;
    bar.buildSegments (14, false, false, quarn::widgets::MeterOrientation::vertical, segmentUnit, zoneColours());
    // 3 dB above the top of the scale must be held at the full fraction of the top segment instead
    // of running past it.
    bar.setBarLevels (-144.0f, 3.0f);
    auto* top = dynamic_cast<quarn::widgets::MeterSegmentContinuous*> (bar.getSegment (0));
    EXPECT_FLOAT_EQ (top->getBarPeakFraction(), 1.0f);
}

TEST (MeterBarScale, OrientationAndMissingColours)
{
    MeterBar bar;
    // Only the red entry is given. Amber would be index 1, past the end of the array, and must
    // come out as transparent black.
    bar.buildSegments (20, false, false, quarn::widgets::MeterOrientation::horizontal, segmentUnit, {juce::Colours::red});
    EXPECT_EQ (bar.getOrientation(), quarn::widgets::MeterOrientation::horizontal);
    auto* amber = dynamic_cast<quarn::widgets::MeterSegmentContinuous*> (bar.getSegment (18));
    EXPECT_EQ (amber->getDimColour(), juce::Colours::transparentBlack.withMultipliedBrightness (0.2f));
}
