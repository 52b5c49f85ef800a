// A second, independent host: Ardour 7, headless through ardour7-lua with its dummy audio backend.
// The built bundle is scanned at the path where Ardour finds it, inserted on a track, and the
// take recorded through it is exported through the mixer: Ardour must report the plug-in's latency
// of 1024 samples and, compensating it, export the take exactly aligned with what was recorded.
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include "HostedPlugin.h"

namespace
{
const juce::File ardourLua ("/usr/bin/ardour7-lua");
const juce::File vst3Scanner ("/usr/lib/ardour7/ardour-vst3-scanner");
const juce::String exportPresetId ("0f7e1d3a-5b2c-4d8e-9a61-4f3b2c1d0e9f");

// Ardour's settings for the run: the dummy backend shown, and a 32-bit float WAV export preset.
void writeArdourSettings (const juce::File& home)
{
    auto config = home.getChildFile (".config/ardour7");
    config.getChildFile ("export").createDirectory();
    config.getChildFile ("config").replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
</Ardour>
)");
    config.getChildFile ("export/orvane-float.preset").replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id=")" + exportPresetId + R"(" name="Orvane float WAV">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="1"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="0"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
)");
}

// Runs a command with HOME pointed at the test's folder; returns its output, or a failure text.
juce::String run (const juce::File& home, juce::StringArray command, int timeoutSeconds, int& exitCode)
{
    command.insert (0, "/usr/bin/timeout");
    command.insert (1, juce::String (timeoutSeconds));
    command.insert (2, "/usr/bin/env");
    command.insert (3, "HOME=" + home.getFullPathName());
    command.insert (4, "LD_LIBRARY_PATH=/usr/lib/ardour7");

    juce::ChildProcess process;
    if (!process.start (command))
    {
        exitCode = -1;
        return "cannot start " + command.joinIntoString (" ");
    }
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (10000);
    exitCode = (int)process.getExitCode();
    return output;
}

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

struct ArdourCase
{
    OrvaneBuild build;
    int channels;
    bool compareExport; // the session's master bus is stereo, so only a stereo take exports unmixed
};

void PrintTo (const ArdourCase& c, std::ostream* stream)
{
    *stream << HostedPlugin::pluginNameOf (c.build);
}

class OrvanePluginInArdour : public ::testing::TestWithParam<ArdourCase>
{
protected:
    void SetUp() override
    {
        if (!ardourLua.existsAsFile() || !vst3Scanner.existsAsFile())
            GTEST_SKIP() << "Ardour 7 is not installed (Debian package ardour)";
        home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("orvane-ardour-", "");
        ASSERT_TRUE (home.createDirectory());
    }

    void TearDown() override
    {
        if (home != juce::File())
            home.deleteRecursively();
    }

    juce::File home;
};
} // namespace

TEST_P (OrvanePluginInArdour, ReportsTheLatencyAndExportsTheTakeAligned)
{
    const auto c = GetParam();
    writeArdourSettings (home);

    // Ardour keys its scan cache by the bundle's path in the VST3 search path (~/.vst3) and ignores
    // an entry older than the module: copy with the timestamps kept, then scan that very path.
    const auto bundle = HostedPlugin::bundleOf (c.build);
    const auto installed = home.getChildFile (".vst3").getChildFile (bundle.getFileName());
    int exitCode = 0;
    ASSERT_TRUE (home.getChildFile (".vst3").createDirectory());
    auto output = run (home, {"cp", "-a", bundle.getFullPathName(), installed.getFullPathName()}, 60, exitCode);
    ASSERT_EQ (exitCode, 0) << output;
    output = run (home, {vst3Scanner.getFullPathName(), "-f", installed.getFullPathName()}, 120, exitCode);
    ASSERT_EQ (exitCode, 0) << output;

    const auto session = home.getChildFile ("session");
    const auto script = juce::File (ORVANE_ARDOUR_SCRIPT);
    output = run (home, {ardourLua.getFullPathName(), script.getFullPathName(), session.getFullPathName(), HostedPlugin::pluginNameOf (c.build), juce::String (c.channels), exportPresetId},
                  240, exitCode);
    ASSERT_EQ (exitCode, 0) << output;

    const auto lines = juce::StringArray::fromLines (output);
    EXPECT_TRUE (lines.contains ("ORVANE plugin-active true")) << output;
    EXPECT_TRUE (lines.contains ("ORVANE plugin-latency 1024")) << output;
    EXPECT_TRUE (lines.contains ("ORVANE track-latency 1024")) << output;
    ASSERT_TRUE (lines.contains ("ORVANE exported")) << output;

    juce::Array<juce::File> takes;
    session.getChildFile ("interchange").findChildFiles (takes, juce::File::findFiles, true, "Take1_*.wav");
    takes.sort();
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
        ASSERT_EQ (exported.getNumSamples(), take.getNumSamples());
        ASSERT_GT (take.getNumSamples(), 48000);

        EXPECT_LT (largestDifference (exported, channel, take, 0), 1.0e-6f) << "channel " << channel;
        // The noise differs from itself 1024 samples later, so the comparison above can tell.
        EXPECT_GT (largestDifference (exported, channel, take, 1024), 0.1f) << "channel " << channel;
    }
}

INSTANTIATE_TEST_SUITE_P (Builds, OrvanePluginInArdour,
                          ::testing::Values (ArdourCase{OrvaneBuild::stereo, 2, true}, ArdourCase{OrvaneBuild::surround, 6, false}),
                          [] (const auto& info)
                          { return std::string (info.param.build == OrvaneBuild::stereo ? "Stereo" : "Surround"); });
