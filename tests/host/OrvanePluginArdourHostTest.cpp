// A second, independent host: Ardour 7, headless through ardour7-lua with its dummy audio backend.
// The built bundle is scanned at the path where Ardour finds it, inserted on a track, and the
// impulses recorded through it are exported through the mixer: Ardour must report the plug-in's
// latency of 1024 samples and, compensating it, export the take exactly aligned with what was
// recorded, also with the plug-in bypassed by Ardour, with the surround build on a stereo track with
// strict I/O, and at a sample rate the plug-in does not measure at.
#include "ArdourTest.h"
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <iostream>
#include <map>
#include "HostedPlugin.h"

namespace
{
constexpr int fadeMargin = 256;

std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (file.createInputStream().release(), true));
}

juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader)
{
    juce::AudioBuffer<float> buffer ((int)reader.numChannels, (int)reader.lengthInSamples);
    reader.read (&buffer, 0, (int)reader.lengthInSamples, 0, true, true);
    return buffer;
}

// Largest difference between the export and the take, away from the 64-sample fades Ardour puts on
// both ends of a recorded region.
float largestDifference (const juce::AudioBuffer<float>& exported, int channel, const juce::AudioBuffer<float>& take)
{
    float largest = 0.0f;
    for (int i = fadeMargin; i < take.getNumSamples() - fadeMargin; ++i)
        largest = std::max (largest, std::abs (exported.getSample (channel, i) - take.getSample (0, i)));
    return largest;
}

// The index of the first impulse (a sample above 0.5) after the fade, or -1.
int firstImpulse (const juce::AudioBuffer<float>& buffer, int channel)
{
    for (int i = fadeMargin; i < buffer.getNumSamples() - fadeMargin; ++i)
        if (std::abs (buffer.getSample (channel, i)) > 0.5f)
            return i;
    return -1;
}

// How many of the take's impulses (after the fade) have no peak above 0.3 in an export at another
// rate, within a sample of the same time: Ardour exports a session at 32000 Hz at 24000 Hz, the
// nearest rate it exports at, so the samples cannot be compared one by one.
int impulsesMissingInResampledExport (const juce::AudioBuffer<float>& exported, int channel,
                                      const juce::AudioBuffer<float>& take, double ratio, int& found)
{
    int missing = 0;
    found = 0;
    for (int i = fadeMargin; i < take.getNumSamples() - fadeMargin; ++i)
    {
        if (std::abs (take.getSample (0, i)) <= 0.5f)
            continue;
        ++found;
        const int centre = (int)std::lround (i * ratio);
        float peak = 0.0f;
        for (int j = std::max (0, centre - 1); j <= std::min (exported.getNumSamples() - 1, centre + 1); ++j)
            peak = std::max (peak, std::abs (exported.getSample (channel, j)));
        missing += peak > 0.3f ? 0 : 1;
    }
    return missing;
}

// The lines of the script's results file, by their first word.
std::map<juce::String, juce::String> readResults (const juce::File& file)
{
    std::map<juce::String, juce::String> results;
    for (const auto& line : juce::StringArray::fromLines (file.loadFileAsString()))
        if (line.isNotEmpty())
            results[line.upToFirstOccurrenceOf (" ", false, false)] = line.fromFirstOccurrenceOf (" ", false, false);
    return results;
}

struct ArdourCase
{
    const char* name;
    OrvaneBuild build;
    double sampleRate;
    int channels;
    const char* options; // for the script: "-", "bypassed", "strict"
    bool compareExport;  // the session's master bus is stereo, so only a stereo take exports unmixed
};

void PrintTo (const ArdourCase& c, std::ostream* stream)
{
    *stream << c.name;
}

class OrvanePluginInArdour : public ArdourTest<ArdourCase>
{
protected:
    OrvanePluginInArdour() :
        ArdourTest ("orvane-ardour-")
    {
    }
};
} // namespace

TEST_P (OrvanePluginInArdour, ReportsTheLatencyAndExportsTheTakeAligned)
{
    const auto c = GetParam();
    const auto installError = installVst3Bundle (HostedPlugin::bundleOf (c.build));
    ASSERT_TRUE (installError.isEmpty()) << installError;

    // What is checked comes from the script's own results file, never from the standard output
    // and error that Ardour and the plug-in's log lines share.
    const auto resultsFile = home.getChildFile ("results.txt");
    int exitCode = 0;
    juce::String output;
    juce::File session;
    std::map<juce::String, juce::String> results;
    // Under load Ardour 7.3 now and then ends the script before its take is recorded (the script's
    // assertion ends it with exit code 0): such a run is tried once more, in a session of its own.
    for (int attempt = 0; attempt < 2 && results.count ("exported") == 0; ++attempt)
    {
        if (attempt > 0)
            std::cout << "Ardour ended without an export; trying once more\n";
        resultsFile.deleteFile();
        session = home.getChildFile ("session" + juce::String (attempt));
        output = runArdourCommand (home, {ardourLua.getFullPathName(), juce::File (ORVANE_ARDOUR_SCRIPT).getFullPathName(), session.getFullPathName(), resultsFile.getFullPathName(), ardourExportPresetId, juce::String ((int)c.sampleRate), HostedPlugin::pluginNameOf (c.build), juce::String (c.channels), c.options},
                                   240, exitCode);
        results = readResults (resultsFile);
    }
    ASSERT_EQ (results.count ("exported"), 1u) << "exit code " << exitCode << "\n"
                                               << output;
    // Ardour 7.3 has now and then crashed while closing the session, after the export: reported,
    // not failed, as the export was complete by then.
    if (exitCode != 0)
        std::cout << "Ardour exited with " << exitCode << " after the export\n";

    EXPECT_EQ (results["session-rate"], juce::String ((int)c.sampleRate));
    EXPECT_EQ (results["plugin-active"], "true");
    EXPECT_EQ (results["plugin-enabled"], juce::String (c.options) == "bypassed" ? "false" : "true");
    EXPECT_EQ (results["plugin-streams"], juce::String (c.channels) + " " + juce::String (c.channels));
    EXPECT_EQ (results["plugin-latency"], "1024");
    EXPECT_EQ (results["track-latency"], "1024");

    juce::Array<juce::File> takes;
    session.getChildFile ("interchange").findChildFiles (takes, juce::File::findFiles, true, "Take1_*.wav");
    ASSERT_EQ (takes.size(), c.channels);

    if (!c.compareExport)
        return;

    // The take files are named ...%L.wav and ...%R.wav.
    std::sort (takes.begin(), takes.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFileName().contains ("%L") && !b.getFileName().contains ("%L"); });
    auto exportReader = openWav (session.getChildFile ("export/export.wav"));
    ASSERT_NE (exportReader, nullptr);
    const auto exported = readAll (*exportReader);

    for (int channel = 0; channel < c.channels; ++channel)
    {
        auto takeReader = openWav (takes[channel]);
        ASSERT_NE (takeReader, nullptr) << takes[channel].getFullPathName();
        const auto take = readAll (*takeReader);
        ASSERT_EQ (takeReader->sampleRate, c.sampleRate);
        ASSERT_GT (take.getNumSamples(), (int)c.sampleRate);

        // The dummy backend's impulses come at a period of its own for each input.
        const int takeImpulse = firstImpulse (take, 0);
        ASSERT_GE (takeImpulse, 0) << "no impulse recorded on channel " << channel;

        if (exportReader->sampleRate != c.sampleRate)
        {
            int found = 0;
            EXPECT_EQ (impulsesMissingInResampledExport (exported, channel, take, exportReader->sampleRate / c.sampleRate, found), 0)
                << "of " << found << " impulses, channel " << channel << ", export at " << exportReader->sampleRate << " Hz";
            continue;
        }

        ASSERT_EQ (exported.getNumSamples(), take.getNumSamples());
        EXPECT_EQ (firstImpulse (exported, channel) - takeImpulse, 0) << "lag of the export, channel " << channel;
        EXPECT_LT (largestDifference (exported, channel, take), 1.0e-6f) << "channel " << channel;
    }
}

INSTANTIATE_TEST_SUITE_P (Builds, OrvanePluginInArdour,
                          ::testing::Values (ArdourCase{"Stereo", OrvaneBuild::stereo, 48000.0, 2, "-", true},
                                             ArdourCase{"StereoBypassed", OrvaneBuild::stereo, 48000.0, 2, "bypassed", true},
                                             ArdourCase{"StereoAt32000", OrvaneBuild::stereo, 32000.0, 2, "-", true},
                                             ArdourCase{"SurroundOnAStereoTrack", OrvaneBuild::surround, 48000.0, 2, "strict", true},
                                             ArdourCase{"Surround", OrvaneBuild::surround, 48000.0, 6, "-", false}),
                          [] (const auto& info)
                          { return std::string (info.param.name); });
