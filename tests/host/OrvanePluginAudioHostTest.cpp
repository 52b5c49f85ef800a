// The audio path of each built bundle as a host drives it: the output is the input delayed by
// exactly 1024 samples, whatever the host's block size.
#include <gtest/gtest.h>
#include "DebugOutputCapture.h"
#include "HostedFixtures.h"
#include "HostedPlugin.h"

using HostedFixtures::inputSample;
using HostedFixtures::makeInput;

namespace
{
struct DelayCase
{
    // The build picks the bundle to load. The announced size goes to load and prepare, while
    // blockSize is what processInBlocks gets, so a case can hand over more samples than the
    // plug-in was prepared for.
    OrvaneBuild build;
    int announcedBlockSize, blockSize;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to describe the
// parameter, so it has to stay in the same namespace as DelayCase.
void PrintTo (const DelayCase& c, std::ostream* stream)
{
    *stream << (c.build == OrvaneBuild::stereo ? "stereo" : "surround") << ", announced " << c.announcedBlockSize << ", blocks of " << c.blockSize;
}

class OrvanePluginDelay : public ::testing::TestWithParam<DelayCase>
{
};

std::vector<DelayCase> delayCases()
{
    std::vector<DelayCase> cases;
    for (auto build : {OrvaneBuild::stereo, OrvaneBuild::surround})
    {
        // The sizes lie below, at and above the 1024-sample delay. 7 and 1000 do not divide 1024,
        // so there the first delayed sample falls inside a block and not at its start.
        for (int blockSize : {1, 7, 64, 256, 1000, 1024, 4096})
            cases.push_back ({build, blockSize, blockSize});
        cases.push_back ({build, 512, 3000}); // larger than announced
    }
    return cases;
}
} // namespace

TEST_P (OrvanePluginDelay, OutputIsTheInputDelayedBy1024)
{
    const auto c = GetParam();
    juce::String error;
    auto plugin = HostedPlugin::load (c.build, error, 48000.0, c.announcedBlockSize);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->prepare (48000.0, c.announcedBlockSize);

    const int channels = plugin->getNumChannels();
    // 8525 samples are no multiple of any tested block size above 1: blocks of 1024 or 4096 leave
    // 333 over, blocks of 3000 leave 2525.
    const int length = 8 * 1024 + 333;
    const auto output = plugin->processInBlocks (makeInput (channels, length), c.blockSize);

    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < length; ++i)
        {
            // The first 1024 samples are silence, and output sample 1024 is input sample 0. The
            // comparison is exact, with no tolerance, so even a rounding difference in the audio
            // path fails.
            const float expected = i < 1024 ? 0.0f : inputSample (channel, i - 1024);
            ASSERT_EQ (output.getSample (channel, i), expected) << "channel " << channel << " sample " << i;
        }
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, OrvanePluginDelay, ::testing::ValuesIn (delayCases()),
                          [] (const auto& info)
                          {
                              // GoogleTest accepts only letters, digits and underscores here, and
                              // each name must be unique in the suite, for example
                              // "Stereo_announced512_block3000".
                              return std::string (info.param.build == OrvaneBuild::stereo ? "Stereo" : "Surround") + "_announced" + std::to_string (info.param.announcedBlockSize) + "_block" + std::to_string (info.param.blockSize);
                          });

// Every channel of output is channel's input delayed by exactly 1024 samples.
void expectDelayedBy1024 (const juce::AudioBuffer<float>& output, const juce::String& what)
{
    // The output must come from makeInput's signal, started at sample 0. A failing ASSERT leaves
    // only this helper, so the calling test goes on to its next check.
    for (int channel = 0; channel < output.getNumChannels(); ++channel)
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (channel, i), i < 1024 ? 0.0f : inputSample (channel, i - 1024))
                << what << ", channel " << channel << ", sample " << i;
}

TEST (OrvanePluginAudio, UnsupportedSampleRatesPassTheAudioDelayedUnchangedWithAWarning)
{
    for (double rate : {32000.0, 384000.0})
    {
        // Starts before the plug-in is loaded, so that lines written while loading or preparing
        // are captured too.
        DebugOutputCapture debugOutput;
        juce::String error;
        auto plugin = HostedPlugin::load (OrvaneBuild::stereo, error, rate, 512);
        ASSERT_NE (plugin, nullptr) << error;
        plugin->prepare (rate, 512);

        expectDelayedBy1024 (plugin->processInBlocks (makeInput (2, 4096 + 100), 512), juce::String (rate));
        EXPECT_TRUE (debugOutput.getLines().contains ("[Orvane] WARNING: sample rate of " + juce::String (rate) + " Hz not supported"));
    }
}

TEST (OrvanePluginAudio, HostBypassDelaysTheInputBy1024WithNoOptionApplied)
{
    for (auto build : {OrvaneBuild::stereo, OrvaneBuild::surround})
    {
        juce::String error;
        auto plugin = HostedPlugin::load (build, error);
        ASSERT_NE (plugin, nullptr) << error;
        // Bypass is driven through the parameter the plug-in offers the host for it, as a host's
        // own bypass switch would do.
        auto* bypass = plugin->getInstance().getBypassParameter();
        ASSERT_NE (bypass, nullptr);
        // Options that would change the output if they acted on it.
        plugin->findParameter ("Flip channels")->setValue (1.0f);
        // With bypass ignored, muting would give silence where the delayed input is expected, so
        // the comparison below would fail.
        plugin->findParameter ("Mute output")->setValue (1.0f);
        bypass->setValue (1.0f);
        plugin->prepare (48000.0, 256);

        // The reported latency has to stay the same under bypass, or a host compensating for it
        // would shift this track against the others.
        EXPECT_EQ (plugin->askLatencySamples(), 1024);
        expectDelayedBy1024 (plugin->processInBlocks (makeInput (plugin->getNumChannels(), 4 * 1024 + 77), 256),
                             HostedPlugin::pluginNameOf (build));
    }
}

TEST (OrvanePluginAudio, MonoLayoutOfTheStereoBuildDelaysItsOneChannel)
{
    juce::String error;
    auto plugin = HostedPlugin::load (OrvaneBuild::stereo, error);
    ASSERT_NE (plugin, nullptr) << error;
    // The layout is chosen before prepare, and the channel count is checked before a one-channel
    // input is built for it.
    ASSERT_TRUE (plugin->setMainLayout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono()));
    // Another rate than the 48 kHz tests: the delay is a number of samples, not a time, so 1024
    // holds here as well.
    plugin->prepare (44100.0, 256);
    ASSERT_EQ (plugin->getNumChannels(), 1);

    const auto output = plugin->processInBlocks (makeInput (1, 3000), 256);
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ (output.getSample (0, i), i < 1024 ? 0.0f : inputSample (0, i - 1024)) << i;
}

TEST (OrvanePluginAudio, HostBusesWiderThanTheLayoutAreProcessedInTheLayoutsChannels)
{
    // As Ardour 7 with strict I/O: the surround build is asked for stereo, then handed 6-channel
    // buses; the same for the stereo build set to mono and handed stereo.
    struct Case
    {
        OrvaneBuild build;
        juce::AudioChannelSet layout;
        // Channels in the buffers handed over, more than the layout has: 6 against 2, and 2
        // against 1.
        int hostChannels;
    };
    for (const auto& c : {Case{OrvaneBuild::surround, juce::AudioChannelSet::stereo(), 6},
                          Case{OrvaneBuild::stereo, juce::AudioChannelSet::mono(), 2}})
    {
        const auto what = HostedPlugin::pluginNameOf (c.build) + " as " + c.layout.getDescription();
        juce::String error;
        auto plugin = HostedPlugin::load (c.build, error);
        ASSERT_NE (plugin, nullptr) << error;
        ASSERT_TRUE (plugin->setMainLayout (c.layout, c.layout)) << what;
        plugin->prepare (48000.0, 512);

        const int length = 3 * 1024 + 200;
        const auto input = makeInput (c.hostChannels, length);
        juce::AudioBuffer<float> output (c.hostChannels, length);
        for (int start = 0; start < length; start += 512)
        {
            // 3272 samples make six blocks of 512 and a last one of 200.
            const int count = juce::jmin (512, length - start);
            juce::AudioBuffer<float> inputBlock (c.hostChannels, count), outputBlock (c.hostChannels, count);
            for (int channel = 0; channel < c.hostChannels; ++channel)
            {
                inputBlock.copyFrom (channel, 0, input, channel, start, count);
                // The output starts at a value that is neither silence nor left to chance, so a
                // channel the plug-in does not write shows up as 0.75 in the comparison.
                juce::FloatVectorOperations::fill (outputBlock.getWritePointer (channel), 0.75f, count);
            }
            ASSERT_TRUE (plugin->processWithHostBuses (inputBlock, outputBlock)) << what;
            for (int channel = 0; channel < c.hostChannels; ++channel)
                output.copyFrom (channel, start, outputBlock, channel, 0, count);
        }

        for (int channel = 0; channel < c.hostChannels; ++channel)
            for (int i = 0; i < length; ++i)
            {
                // Channels beyond the layout must come back as silence for the whole length, not
                // as a copy of their input. For surround as stereo, channels 0 and 1 carry the
                // delayed input and channels 2 to 5 are zero.
                const bool inLayout = channel < c.layout.size();
                const float expected = inLayout && i >= 1024 ? inputSample (channel, i - 1024) : 0.0f;
                ASSERT_EQ (output.getSample (channel, i), expected) << what << ", channel " << channel << ", sample " << i;
            }
    }
}
