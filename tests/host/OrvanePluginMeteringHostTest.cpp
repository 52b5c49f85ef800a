// The FFTW library of each built bundle as a host meets it: loaded from the bundle's own
// "orvane/fftw/" folder; and a bundle copied without that folder still loads, reports the missing
// library once per measuring object and passes the audio on delayed by 1024 samples.
#include <gtest/gtest.h>
#include "DebugOutputCapture.h"
#include "HostedFixtures.h"
#include "HostedPlugin.h"

#include <cstdlib>

namespace
{
const juce::String missingLibraryLine = "[Orvane] Missing library: Could not find the FFTW library at ";

float inputSample (int channel, int index)
{
    return 0.7f * std::sin (0.031f * (float)index + (float)channel);
}

int countLinesStartingWith (const juce::StringArray& lines, const juce::String& start)
{
    int count = 0;
    for (const auto& line : lines)
        count += line.startsWith (start) ? 1 : 0;
    return count;
}

juce::String mappedFiles()
{
    return juce::File ("/proc/self/maps").loadFileAsString();
}

// A copy of a built bundle with everything but the FFTW folder, removed again at the end.
struct BundleWithoutFftw
{
    explicit BundleWithoutFftw (OrvaneBuild build)
    {
        const auto original = HostedPlugin::bundleOf (build);
        bundle = folder.getFile().getChildFile (original.getFileName());
        original.copyDirectoryTo (bundle);
        fftwFolder = HostedPlugin::moduleFileOf (build).getSiblingFile ("orvane/fftw");
        copiedFftwFolder = bundle.getChildFile (fftwFolder.getFullPathName().fromFirstOccurrenceOf (original.getFullPathName() + "/", false, false));
        copiedFftwFolder.deleteRecursively();
    }

    juce::TemporaryFile folder;
    juce::File bundle, fftwFolder, copiedFftwFolder;
};
} // namespace

TEST (OrvanePluginMetering, EachBundleMetersWithTheFftwLibraryInItsOwnFolder)
{
    for (auto build : {OrvaneBuild::stereo, OrvaneBuild::surround})
    {
        DebugOutputCapture debugOutput;
        juce::String error;
        auto plugin = HostedPlugin::load (build, error);
        ASSERT_NE (plugin, nullptr) << error;
        plugin->prepare (48000.0, 512);
        plugin->processInBlocks (HostedFixtures::makeInput (plugin->getNumChannels(), 4096, inputSample), 512);

        const auto library = HostedPlugin::moduleFileOf (build).getSiblingFile ("orvane/fftw/libfftw3f.so.3");
        EXPECT_TRUE (mappedFiles().contains (library.getFullPathName())) << library.getFullPathName();
        EXPECT_EQ (countLinesStartingWith (debugOutput.getLines(), missingLibraryLine), 0);
    }
}

TEST (OrvanePluginMetering, WithoutTheFftwLibraryTheBundleReportsItAndStillPassesTheAudio)
{
    // Without a display the plug-in writes the "Missing library" message instead of showing its box.
    ::unsetenv ("DISPLAY");
    for (auto build : {OrvaneBuild::stereo, OrvaneBuild::surround})
    {
        BundleWithoutFftw copy (build);
        ASSERT_TRUE (copy.bundle.isDirectory());
        ASSERT_FALSE (copy.copiedFftwFolder.exists()) << copy.copiedFftwFolder.getFullPathName();

        DebugOutputCapture debugOutput;
        juce::String error;
        auto plugin = HostedPlugin::loadBundle (copy.bundle, error);
        ASSERT_NE (plugin, nullptr) << error;
        plugin->prepare (48000.0, 256);

        const int channels = plugin->getNumChannels();
        const int length = 6 * 1024 + 77;
        const auto output = plugin->processInBlocks (HostedFixtures::makeInput (channels, length, inputSample), 256);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (output.getSample (c, i), i < 1024 ? 0.0f : inputSample (c, i - 1024)) << c << ", " << i;

        // Two measuring objects (the average-level and the true-peak meter) per prepare, each
        // reporting the library it could not find, with the full path inside the copied bundle.
        plugin->release();
        plugin.reset();
        const auto lines = debugOutput.getLines();
        const int prepares = countLinesStartingWith (lines, "[Orvane] preparing to play");
        const int missing = countLinesStartingWith (lines, missingLibraryLine);
        EXPECT_GE (prepares, 1);
        EXPECT_EQ (missing, 2 * prepares) << debugOutput.getText();
        EXPECT_TRUE (lines.contains (missingLibraryLine + copy.copiedFftwFolder.getChildFile ("libfftw3f.so.3").getFullPathName()))
            << debugOutput.getText();
    }
}
