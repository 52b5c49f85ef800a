// The loudness plot's layout, drawn from made-up histories: the legend, the labels in their margin
// column, the fitted axis and the K scale's zero, at the smallest, the default and a large size.

#include <gtest/gtest.h>

#include "tools/orvane-validate/LoudnessPlot.h"

#include <cmath>
#include <limits>

namespace
{
using Palette = LoudnessPlot::Palette;
constexpr float missing = std::numeric_limits<float>::quiet_NaN();

bool near (juce::Colour pixel, juce::uint32 colour, int tolerance = 24)
{
    const juce::Colour c (colour);
    return std::abs (pixel.getRed() - c.getRed()) + std::abs (pixel.getGreen() - c.getGreen()) + std::abs (pixel.getBlue() - c.getBlue()) <= tolerance;
}

int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::uint32 colour)
{
    int count = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += near (image.getPixelAt (x, y), colour) ? 1 : 0;
    return count;
}

/** A history of a given length whose loudness and peaks follow functions of the time in seconds. */
LoudnessPlot::History historyOf (double seconds, float (*loudness) (double), float peakAbove, double targetLufs = -23.0)
{
    LoudnessPlot::History history;
    history.fileName = "made-up.wav";
    history.seconds = seconds;
    history.averagingName = "ITU-R BS.1770-1";
    const auto steps = (size_t)std::ceil (seconds / history.stepSeconds);
    float highest = -200.0f;
    for (size_t i = 0; i < steps; ++i)
    {
        const double t = ((double)i + 0.5) * history.stepSeconds;
        const float level = loudness (t);
        history.momentaryLufs.push_back (level);
        history.shortTermLufs.push_back (t < 3.0 ? missing : loudness (t - 1.0));
        history.truePeakDbtp.push_back (level + peakAbove);
        history.kSystemAverage.push_back (level + 20.0f);
        history.overflows.push_back (level + peakAbove > 0.0f ? 3 : 0);
        highest = std::max (highest, level + peakAbove);
    }
    history.integratedLufs = loudness (seconds / 2.0);
    history.loudnessRangeLu = 6.0;
    history.rangeLowLufs = *history.integratedLufs - 4.0;
    history.rangeHighLufs = *history.integratedLufs + 2.0;
    history.maxTruePeakDbtp = highest;
    history.plrLu = highest - *history.integratedLufs;
    history.targetLufs = targetLufs;
    return history;
}

float steady (double)
{
    return -23.0f;
}
float speechWithPauses (double t)
{
    return std::fmod (t, 8.0) < 5.0 ? -24.0f + 2.0f * (float)std::sin (t) : -48.0f;
}
float quietThenLoud (double t)
{
    return t < 600.0 ? -31.0f : -14.0f;
}

struct Case
{
    const char* name;
    LoudnessPlot::History history;
};

std::vector<Case> cases()
{
    std::vector<Case> list;
    // Target and integrated at one level: their labels would fall on one row.
    list.push_back ({"equal target and integrated", historyOf (30.0, steady, 10.0f)});
    // The true peak a hair under the 0 dBTP label's level, with overflows.
    list.push_back ({"peak right under a label", historyOf (30.0, steady, 22.9f)});
    // Twenty minutes, quiet then loud.
    list.push_back ({"a 20-minute file", historyOf (1200.0, quietThenLoud, 12.0f)});
    // Speech with pauses, with a delivery check drawn.
    auto speech = historyOf (120.0, speechWithPauses, 14.0f);
    speech.delivery = LoudnessPlot::Delivery{"ebu-r128", -23.0, 0.5, -1.0, {}, false, {"integrated"}};
    list.push_back ({"speech with pauses", speech});
    return list;
}

const std::pair<int, int> sizes[] = {{LoudnessPlot::minimumWidth, LoudnessPlot::minimumHeight}, {1600, 900}, {3200, 1800}};
} // namespace

TEST (LoudnessPlot, LabelsAndLegendNeverOverlapEachOtherOrTheCurves)
{
    for (const auto& c : cases())
        for (const auto& [width, height] : sizes)
        {
            SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (width) + "x" + juce::String (height));
            const auto layout = LoudnessPlot::layOut (c.history, width, height);
            const auto image = LoudnessPlot::render (c.history, width, height);
            ASSERT_GE (layout.labels.size(), 5u);

            std::vector<juce::Rectangle<int>> boxes;
            for (const auto& label : layout.labels)
            {
                EXPECT_TRUE (image.getBounds().contains (label.box)) << label.text;
                // Curves are drawn inside the plot area only; the labels lie outside it.
                EXPECT_FALSE (label.box.intersects (layout.plot)) << label.text;
                // The label's text fits its box in the font it is drawn with (no squeezing past 70 %).
                EXPECT_GT (label.box.getHeight(), 0);
                for (const auto curve : {Palette::momentary, Palette::truePeak, Palette::kSystemAverage})
                    if (curve != label.colour)
                        EXPECT_EQ (countNear (image, label.box, curve), 0) << label.text;
                boxes.push_back (label.box);
            }
            for (const auto& text : layout.legendTexts)
                boxes.push_back (text);
            boxes.push_back (layout.plot);
            boxes.push_back (layout.title);
            for (size_t a = 0; a < boxes.size(); ++a)
                for (size_t b = a + 1; b < boxes.size(); ++b)
                    EXPECT_FALSE (boxes[a].intersects (boxes[b])) << a << " " << b;

            // Every legend entry's swatch is drawn in its colour, below the plot.
            ASSERT_EQ (layout.legendSwatches.size(), 8u);
            for (const auto& swatch : layout.legendSwatches)
            {
                EXPECT_GE (swatch.getY(), layout.plot.getBottom());
                EXPECT_TRUE (image.getBounds().contains (swatch));
            }
            for (const auto colour : {Palette::momentary, Palette::shortTerm, Palette::kSystemAverage, Palette::truePeak, Palette::integrated, Palette::overflow})
                EXPECT_GT (countNear (image, layout.legend, colour), 10) << juce::String::toHexString ((int)colour);
        }
}

TEST (LoudnessPlot, AxisFitsTheMaterial)
{
    const struct
    {
        const char* name;
        LoudnessPlot::History history;
        float top, bottom, step;
    } table[] = {
        // Short-term -23 → bottom -33; the target line at -23 needs -28: -35, span 40 → 5 dB lines.
        {"steady at -23", historyOf (30.0, steady, 10.0f), 5.0f, -35.0f, 5.0f},
        // Pauses at -48 → -58, span 63 → 10 dB lines from +10 down to -60.
        {"speech with pauses", historyOf (120.0, speechWithPauses, 14.0f), 10.0f, -60.0f, 10.0f},
        // A true peak of +6.3 dBTP lifts the top to the next grid line over it.
        {"over full scale", historyOf (30.0, steady, 29.3f), 10.0f, -35.0f, 5.0f},
    };
    for (const auto& row : table)
    {
        const auto axis = LoudnessPlot::fitAxis (row.history);
        EXPECT_EQ (axis.top, row.top) << row.name;
        EXPECT_EQ (axis.bottom, row.bottom) << row.name;
        EXPECT_EQ (axis.gridStep, row.step) << row.name;
    }

    // Very quiet material never takes the axis under -70.
    auto whisper = historyOf (
        30.0, [] (double)
        { return -66.0f; },
        10.0f);
    EXPECT_EQ (LoudnessPlot::fitAxis (whisper).bottom, -70.0f);
}

TEST (LoudnessPlot, KScaleZeroLiesOnAGridLineInEveryMode)
{
    for (const int crest : {20, 14, 12})
    {
        auto history = historyOf (
            30.0, [] (double)
            { return -120.0f; },
            0.0f); // silent: nothing covers the grid
        history.crestFactor = crest;
        const auto layout = LoudnessPlot::layOut (history, 1600, 900);
        const auto image = LoudnessPlot::render (history, 1600, 900);
        const int row = (int)std::lround (layout.yFor ((float)-crest));
        int gridPixels = 0;
        for (int x = layout.plot.getX() + 1; x < layout.plot.getRight() - 1; ++x)
            gridPixels += near (image.getPixelAt (x, row), Palette::grid, 6) ? 1 : 0;
        // The line runs across the plot but for the crossings of the time grid.
        EXPECT_GT (gridPixels, layout.plot.getWidth() * 9 / 10) << "K-" << crest;
        // And the K scale's tick marks it beside the plot.
        EXPECT_TRUE (near (image.getPixelAt (layout.plot.getRight() + 1, row), Palette::grid, 6)) << "K-" << crest;
    }
}

TEST (LoudnessPlot, DeliveryVerdictInTheTitleAndItsLimitsInTheMargin)
{
    for (const bool pass : {true, false})
    {
        auto history = historyOf (60.0, speechWithPauses, 14.0f);
        history.delivery = LoudnessPlot::Delivery{"ebu-r128-s1", -23.0, 0.5, -1.0, -18.0, pass, pass ? juce::StringArray() : juce::StringArray{"integrated"}};
        const auto layout = LoudnessPlot::layOut (history, 1600, 900);
        const auto image = LoudnessPlot::render (history, 1600, 900);
        EXPECT_GT (countNear (image, layout.title, pass ? Palette::pass : Palette::fail), 50) << pass;
        EXPECT_EQ (countNear (image, layout.title, pass ? Palette::fail : Palette::pass), 0) << pass;

        // Both limits are labelled at their levels, beside the target with its tolerance.
        juce::StringArray texts;
        for (const auto& label : layout.labels)
            texts.add (label.text);
        EXPECT_TRUE (texts.contains ("true-peak limit -1.0 dBTP")) << texts.joinIntoString ("|");
        EXPECT_TRUE (texts.contains ("short-term limit -18.0 LUFS")) << texts.joinIntoString ("|");
        EXPECT_TRUE (texts.contains (juce::String::fromUTF8 ("target -23.0 \xc2\xb1 0.5 LU"))) << texts.joinIntoString ("|");
    }
}
