// orvane-validate --plot, as built: the plot of generated signals read back by its pixels.
// The level axis is fitted to the file as the README describes it (from the higher of +5 and the true
// peak, down to 10 dB under the quietest short-term level, grid lines every 5 dB up to a 50 dB span,
// else 10); the tests work out each file's axis from that rule, find the plot area and the grid's ticks
// by their colours and compare where the curves and lines lie with where their levels belong.

#include <gtest/gtest.h>

#include "support/GeneratedAudioFile.h"
#include "tools/orvane-validate/LoudnessPlot.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdlib>
#include <sys/wait.h>

namespace
{
using Palette = LoudnessPlot::Palette;

int runPlot (const juce::String& arguments)
{
    const auto command = juce::String (ORVANE_VALIDATE_PATH).quoted() + " " + arguments + " > /dev/null 2>&1 < /dev/null";
    const int status = std::system (command.toRawUTF8());
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

bool near (juce::Colour pixel, juce::uint32 colour, int tolerance = 40)
{
    const juce::Colour c (colour);
    return std::abs (pixel.getRed() - c.getRed()) + std::abs (pixel.getGreen() - c.getGreen()) + std::abs (pixel.getBlue() - c.getBlue()) <= tolerance;
}

/** The plot read back: its area, its grid rows and the level of each row. */
struct ReadPlot
{
    juce::Image image;
    int left = -1, right = -1, top = -1, bottom = -1;
    std::vector<int> gridRows;
    double topLevel, gridStep;

    /** Reads the PNG whose axis starts at topLevel on its first grid line, gridStep dB a line. */
    ReadPlot (const juce::File& file, double levelOfFirstLine, double dbPerLine) :
        image (juce::ImageFileFormat::loadFrom (file)), topLevel (levelOfFirstLine), gridStep (dbPerLine)
    {
        if (!image.isValid())
            return;
        const int middle = image.getHeight() / 2;
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, middle) == juce::Colour (Palette::plotArea))
            {
                if (left < 0)
                    left = x;
                right = x;
            }
        // Grid rows: the ticks just left of the area, where no curve or line covers them.
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (left - 3, y) == juce::Colour (Palette::grid))
                gridRows.push_back (y);
        if (!gridRows.empty())
        {
            top = gridRows.front();
            bottom = gridRows.back();
        }
    }

    /** The row where a level in dB (or LUFS) belongs, from the grid. */
    double rowOf (double level) const
    {
        const double spacing = (double)(bottom - top) / (double)(gridRows.size() - 1);
        return top + (topLevel - level) / gridStep * spacing;
    }
    /** The column of a time in a file of the given length. */
    double columnOf (double seconds, double length) const { return left + seconds / length * (right - left); }

    /** The row in column x whose pixel is nearest to the colour, or -1 when none is near it. */
    int rowOfColour (int x, juce::uint32 colour, int tolerance = 40) const
    {
        int best = -1, bestDistance = tolerance + 1;
        for (int y = top; y <= bottom; ++y)
        {
            const auto pixel = image.getPixelAt (x, y);
            const juce::Colour c (colour);
            const int distance = std::abs (pixel.getRed() - c.getRed()) + std::abs (pixel.getGreen() - c.getGreen()) + std::abs (pixel.getBlue() - c.getBlue());
            if (distance < bestDistance)
            {
                best = y;
                bestDistance = distance;
            }
        }
        return best;
    }

    /** Pixels of the plot area near the colour. */
    int countColour (juce::uint32 colour) const
    {
        int count = 0;
        for (int y = top + 1; y < bottom; ++y)
            for (int x = left + 1; x < right; ++x)
                count += near (image.getPixelAt (x, y), colour, 24) ? 1 : 0;
        return count;
    }
};

struct PlotTest : ::testing::Test
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("orvane-plot-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()), {}, false);
    void SetUp() override { folder.createDirectory(); }
    void TearDown() override { folder.deleteRecursively(); }
};

constexpr double rate = 48000.0;
} // namespace

TEST_F (PlotTest, SineSitsOnItsGridLineAndTheLinesWhereTheirValuesSay)
{
    // A stereo 1 kHz sine of peak -23 dBFS is -23 LUFS (BS.1770: the K-weighting gains +0.69 dB at
    // 1 kHz, which the -0.691 of the loudness formula takes back, and two channels add 3 dB to a
    // single channel's mean square of half the peak squared).
    const float amplitude = std::pow (10.0f, -23.0f / 20.0f);
    GeneratedAudioFile sine (rate, 2, (juce::int64) (rate * 10), GeneratedAudioFile::sine (1000.0, rate, amplitude));
    const auto png = folder.getChildFile ("sine.png");
    ASSERT_EQ (runPlot ("--plot " + png.getFullPathName().quoted() + " --target -30 " + sine.getFile().getFullPathName().quoted()), 0);

    // Axis: the true peak (-23) is under +5; 10 dB under the short-term level is -33, and the target
    // line at -30 wants a grid step under it: -35. A span of 40 dB has a line every 5 dB.
    const ReadPlot plot (png, 5.0, 5.0);
    ASSERT_TRUE (plot.image.isValid());
    EXPECT_EQ (plot.image.getWidth(), 1600);
    EXPECT_EQ (plot.image.getHeight(), 900);
    ASSERT_EQ (plot.gridRows.size(), 9u); // +5 ... -35 dB

    // The short-term loudness exists after 3 s; at 7 s it sits on the -23 row.
    const int column = (int)std::lround (plot.columnOf (7.0, 10.0));
    // (The short-term line is 5 px wide, under the momentary and true-peak lines at the same level:
    // what shows of it are its edges, within 3 px of the row.)
    EXPECT_NEAR (plot.rowOfColour (column, Palette::shortTerm), plot.rowOf (-23.0), 3.0);
    // The integrated line at -23, the target line at -30, the ceiling at 0 (looked up where no curve runs).
    // The integrated line is dashed over the curves: one of its dashes lies within 20 columns.
    const int lineColumn = (int)std::lround (plot.columnOf (1.5, 10.0));
    int integratedRow = -1;
    for (int x = lineColumn; x < lineColumn + 20 && integratedRow < 0; ++x)
        integratedRow = plot.rowOfColour (x, Palette::integrated, 10);
    EXPECT_NEAR (integratedRow, plot.rowOf (-23.0), 1.5);
    EXPECT_NEAR (plot.rowOfColour (plot.left + 4, Palette::target, 10), plot.rowOf (-30.0), 1.5);
    EXPECT_NEAR (plot.rowOfColour (plot.left + 4, Palette::ceiling, 10), plot.rowOf (0.0), 1.5);
}

TEST_F (PlotTest, BurstTruePeakMarkedAtItsTime)
{
    // A 50 ms burst at 6.0 s over a quiet sine (between two grid lines): the true-peak curve peaks there.
    const float quiet = std::pow (10.0f, -47.0f / 20.0f), loud = 0.9f;
    GeneratedAudioFile file (rate, 2, (juce::int64) (rate * 10), [=] (int, juce::int64 sample)
                             {
                                 const double t = (double) sample / rate;
                                 const float amplitude = (t >= 6.0 && t < 6.05) ? loud : quiet;
                                 return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * 997.0 * t); });
    const auto png = folder.getChildFile ("burst.png");
    ASSERT_EQ (runPlot ("--plot " + png.getFullPathName().quoted() + " " + file.getFile().getFullPathName().quoted()), 0);

    // Axis: the burst's true peak (-0.9) is under +5; the quiet part's short-term loudness is about
    // -47 LUFS (a sine's mean square is half its peak squared, two channels add 3 dB, K-weighting is
    // flat at 1 kHz within 0.7 dB), so the bottom lies 10 dB under it: -60 on a span over 50 dB, in
    // steps of 10 from +10.
    const ReadPlot plot (png, 10.0, 10.0);
    ASSERT_EQ (plot.gridRows.size(), 8u); // +10 ... -60 dB
    int highestRow = plot.bottom, columnOfHighest = -1;
    for (int x = plot.left + 1; x < plot.right; ++x)
    {
        const int row = plot.rowOfColour (x, Palette::truePeak, 30);
        if (row >= 0 && row < highestRow)
        {
            highestRow = row;
            columnOfHighest = x;
        }
    }
    const double pixelsPerStep = (plot.right - plot.left) / 100.0;
    EXPECT_NEAR (columnOfHighest, plot.columnOf (6.025, 10.0), 2.0 * pixelsPerStep);
    EXPECT_NEAR (highestRow, plot.rowOf (20.0 * std::log10 (loud)), 3.0);
}

TEST_F (PlotTest, SilentFileSaysSoInsteadOfCurvesAtTheFloor)
{
    GeneratedAudioFile silence (rate, 2, (juce::int64) (rate * 5), GeneratedAudioFile::constant ({0.0f}));
    const auto png = folder.getChildFile ("silence.png");
    ASSERT_EQ (runPlot ("--plot " + png.getFullPathName().quoted() + " " + silence.getFile().getFullPathName().quoted()), 0);

    // Nothing to fit: +5 down to -60, a span over 50 dB, so steps of 10 from +10.
    const ReadPlot plot (png, 10.0, 10.0);
    ASSERT_EQ (plot.gridRows.size(), 8u);
    for (const auto curve : {Palette::shortTerm, Palette::momentary, Palette::truePeak, Palette::kSystemAverage, Palette::integrated})
        EXPECT_EQ (plot.countColour (curve), 0) << juce::String::toHexString ((int)curve);
    EXPECT_GT (plot.countColour (Palette::text), 500); // the words in the middle of the plot
}

TEST_F (PlotTest, BadPathsFailBeforeTheRunAndCreateNothing)
{
    GeneratedAudioFile a (rate, 2, (juce::int64)rate, GeneratedAudioFile::constant ({0.1f}), false, "a.wav");
    GeneratedAudioFile b (rate, 2, (juce::int64)rate, GeneratedAudioFile::constant ({0.1f}), false, "b.wav");
    const auto input = a.getFile().getFullPathName().quoted(), both = input + " " + b.getFile().getFullPathName().quoted();
    const auto missingFolder = folder.getChildFile ("missing");
    folder.getChildFile ("a-folder.png").createDirectory();

    const struct
    {
        const char* name;
        juce::String arguments;
    } cases[] = {
        {"folder does not exist", "--plot " + missingFolder.getChildFile ("x.png").getFullPathName().quoted() + " " + input},
        {"path is a folder", "--plot " + folder.getChildFile ("a-folder.png").getFullPathName().quoted() + " " + input},
        {"empty path", "--plot '' " + input},
        {"several inputs, no such folder", "--plot " + missingFolder.getFullPathName().quoted() + " " + both},
        {"bad size", "--plot-size 10x10 --plot " + folder.getChildFile ("x.png").getFullPathName().quoted() + " " + input},
        {"bad target", "--target loud --plot " + folder.getChildFile ("x.png").getFullPathName().quoted() + " " + input},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (runPlot (c.arguments), 2) << c.name;
        EXPECT_FALSE (missingFolder.exists()) << c.name;
        EXPECT_FALSE (folder.getChildFile ("x.png").exists()) << c.name;
        EXPECT_TRUE (folder.getChildFile ("a-folder.png").isDirectory()) << c.name;
    }

    // Several inputs into a folder: one PNG per input, named after it.
    ASSERT_EQ (runPlot ("--plot " + folder.getFullPathName().quoted() + " " + both), 0);
    EXPECT_TRUE (folder.getChildFile ("a.png").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("b.png").existsAsFile());
}

TEST_F (PlotTest, InputsOfOneNameGetPlotsOfTheirOwn)
{
    // a/take.wav and b/take.wav share a name, music.wav and music.aiff share a name without extension:
    // each gets a PNG of its own, and each PNG is reported once.
    GeneratedAudioFile source (rate, 2, (juce::int64)rate, GeneratedAudioFile::constant ({0.1f}));
    const juce::StringArray inputs{"a/take.wav", "b/take.wav", "music.wav", "music.aiff"};
    juce::String arguments;
    for (const auto& input : inputs)
    {
        const auto file = folder.getChildFile (input);
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (source.getFile().copyFileTo (file));
        arguments << " " << file.getFullPathName().quoted();
    }
    const auto plots = folder.getChildFile ("plots");
    plots.createDirectory();
    const auto log = folder.getChildFile ("log.txt");
    const auto command = juce::String (ORVANE_VALIDATE_PATH).quoted() + " --summary --plot " + plots.getFullPathName().quoted() + arguments + " > /dev/null 2> " + log.getFullPathName().quoted();
    ASSERT_EQ (std::system (command.toRawUTF8()), 0);

    const juce::StringArray expected{"a-take.png", "b-take.png", "music.wav.png", "music.aiff.png"};
    EXPECT_EQ (plots.getNumberOfChildFiles (juce::File::findFiles), expected.size());
    const auto messages = log.loadFileAsString();
    for (const auto& name : expected)
    {
        EXPECT_TRUE (plots.getChildFile (name).existsAsFile()) << name;
        const auto line = "plot written to " + plots.getChildFile (name).getFullPathName();
        EXPECT_EQ (messages.indexOf (line), messages.lastIndexOf (line)) << name;
        EXPECT_GE (messages.indexOf (line), 0) << name;
    }
}
