// Ardour 7 as an LV2 host, headless through ardour7-lua with its dummy audio backend. The built LV2
// bundle is installed where Ardour looks for LV2 plug-ins (~/.lv2), inserted on a track by its URI,
// and the take recorded through it is exported through the mixer: Ardour must report the plug-in's
// latency of 1024 samples and, compensating it, export the take exactly aligned with the recording.
#include "ArdourTest.h"
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include "HostedLv2Plugin.h"

namespace
{

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> buffer ((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read (&buffer, 0, (int)reader->lengthInSamples, 0, true, true);
    return buffer;
}

// Largest difference between the export and the take, with the export shifted by lag samples,
// away from the 64-sample fades Ardour puts on both ends of a recorded region.
float largestDifference (const juce::AudioBuffer<float>& exported, int channel, const juce::AudioBuffer<float>& take, int lag)
{
    constexpr int margin = 256;
    float largest = 0.0f;
    for (int i = margin + std::abs (lag); i < take.getNumSamples() - margin - std::abs (lag); ++i)
        largest = std::max (largest, std::abs (exported.getSample (channel, i + lag) - take.getSample (0, i)));
    return largest;
}

struct ArdourLv2Case
{
    OrvaneBuild build;
    int channels;
    bool compareExport; // the session's master bus is stereo, so only a stereo take exports unmixed
};

// Needs Ardour's Lua interpreter only: an LV2 bundle needs no scan.
class OrvanePluginLv2InArdour : public ArdourTest<ArdourLv2Case, false>
{
protected:
    OrvanePluginLv2InArdour() :
        ArdourTest ("orvane-ardour-lv2-")
    {
    }
};
} // namespace

TEST_P (OrvanePluginLv2InArdour, ReportsTheLatencyAndExportsTheTakeAligned)
{
    const auto c = GetParam();
    const auto installError = installLv2Bundle (HostedLv2Plugin::bundleOf (c.build));
    ASSERT_TRUE (installError.isEmpty()) << installError;

    const auto session = home.getChildFile ("session");
    int exitCode = 0;
    const auto output = runArdourCommand (home, {ardourLua.getFullPathName(), juce::String (ORVANE_ARDOUR_LV2_SCRIPT), session.getFullPathName(), HostedLv2Plugin::uriOf (c.build), juce::String (c.channels), ardourExportPresetId},
                                          240, exitCode);
    ASSERT_EQ (exitCode, 0) << output;

    const auto lines = juce::StringArray::fromLines (output);
    EXPECT_TRUE (lines.contains ("ORVANE plugin-name " + HostedPlugin::pluginNameOf (c.build))) << output;
    EXPECT_TRUE (lines.contains ("ORVANE plugin-active true")) << output;
    EXPECT_TRUE (lines.contains ("ORVANE plugin-latency 1024")) << output;
    EXPECT_TRUE (lines.contains ("ORVANE track-latency 1024")) << output;
    ASSERT_TRUE (lines.contains ("ORVANE exported")) << output;

    juce::Array<juce::File> takes;
    session.getChildFile ("interchange").findChildFiles (takes, juce::File::findFiles, true, "Take1_*.wav");
    ASSERT_EQ (takes.size(), c.channels);
    if (!c.compareExport)
        return;

    // The take files are named ...%L.wav and ...%R.wav.
    std::sort (takes.begin(), takes.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFileName().contains ("%L") && !b.getFileName().contains ("%L"); });
    const auto exported = readWav (session.getChildFile ("export/export.wav"));
    ASSERT_EQ (exported.getNumChannels(), c.channels);

    for (int channel = 0; channel < c.channels; ++channel)
    {
        const auto take = readWav (takes[channel]);
        ASSERT_EQ (exported.getNumSamples(), take.getNumSamples()) << takes[channel].getFullPathName();
        ASSERT_GT (take.getNumSamples(), 48000);

        EXPECT_LT (largestDifference (exported, channel, take, 0), 1.0e-6f) << "channel " << channel;
        // The noise differs from itself 1024 samples later, so the comparison above can tell.
        EXPECT_GT (largestDifference (exported, channel, take, 1024), 0.1f) << "channel " << channel;
    }
}

INSTANTIATE_TEST_SUITE_P (Builds, OrvanePluginLv2InArdour,
                          ::testing::Values (ArdourLv2Case{OrvaneBuild::stereo, 2, true}, ArdourLv2Case{OrvaneBuild::surround, 6, false}),
                          [] (const auto& info)
                          { return std::string (info.param.build == OrvaneBuild::stereo ? "Stereo" : "Surround"); });
