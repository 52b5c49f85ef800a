// The window orvane-validate draws for surround files, read back from its PNG: every channel of a 5.0
// or 5.1 file that carries a signal lights a bar, in both shipped skins.
#include <gtest/gtest.h>

#include "support/GeneratedAudioFile.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdlib>
#include <sys/wait.h>

namespace
{
struct SnapshotCase
{
    const char* name;
    const char* skin;
    int channels;
    int silentChannel; // -1: none
    int litBars;
};

void PrintTo (const SnapshotCase& snapshotCase, std::ostream* stream)
{
    *stream << snapshotCase.name;
}

/** The most separate runs of bright green (lit green segments), at least 8 pixels wide, on any one row. */
int mostLitBarsOnARow (const juce::Image& image)
{
    int most = 0;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        int runs = 0, runLength = 0;
        for (int x = 0; x <= image.getWidth(); ++x)
        {
            const auto p = x < image.getWidth() ? image.getPixelAt (x, y) : juce::Colours::black;
            const bool green = p.getGreen() > 150 && p.getRed() < 120 && p.getBlue() < 100;
            if (green)
                ++runLength;
            else
            {
                runs += runLength >= 8 ? 1 : 0;
                runLength = 0;
            }
        }
        most = juce::jmax (most, runs);
    }
    return most;
}

class OrvaneValidateSnapshot : public ::testing::TestWithParam<SnapshotCase>
{
};
} // namespace

TEST_P (OrvaneValidateSnapshot, LightsOneBarPerChannelWithASignal)
{
    const auto& c = GetParam();
    // Half a second of a 1 kHz sine at half scale (-9 dBFS RMS: +11 on the K-20 scale, through the green zone).
    GeneratedAudioFile audio (48000.0, c.channels, 24000, [&c] (int channel, juce::int64 i)
                              { return channel == c.silentChannel ? 0.0f : 0.5f * (float)std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double)i / 48000.0); });
    const auto png = audio.getFile().getSiblingFile ("window.png");

    const auto command = juce::String (ORVANE_VALIDATE_PATH).quoted() + " --average RMS --skin " + c.skin + " --snapshot " + png.getFullPathName().quoted() + " " + audio.getFile().getFullPathName().quoted() + " > /dev/null 2>&1 < /dev/null";
    const int status = std::system (command.toRawUTF8());
    ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << command;

    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (mostLitBarsOnARow (image), c.litBars);
}

INSTANTIATE_TEST_SUITE_P (
    Surround, OrvaneValidateSnapshot,
    ::testing::Values (SnapshotCase{"FivePointZeroDefault", "Default", 5, -1, 5},
                       SnapshotCase{"FivePointZeroCompact", "Compact", 5, -1, 5},
                       SnapshotCase{"FivePointZeroSilentCentre", "Default", 5, 2, 4},
                       SnapshotCase{"FivePointOneDefault", "Default", 6, -1, 6}),
    [] (const auto& info)
    { return std::string (info.param.name); });
