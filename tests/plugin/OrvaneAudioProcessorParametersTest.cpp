/*
 * Checks how parameter values travel from the host or the editor into the processor, and what they
 * do to the audio. Values are set through the host's parameter objects, setParameter or
 * changeParameter; the tests then read back the stored value, the change flags and messages, the
 * target of the output gain or the processed samples. The audio tests share a helper that feeds
 * constant levels and returns the whole output, while the processor keeps its gain and delay from
 * one call to the next. Since the output lags by 1024 samples, its values are compared only beyond
 * that point.
 */
#include <gtest/gtest.h>
#include "plugin/OrvaneAudioProcessor.h"
#include "support/OrvaneAudioProcessorTestAccess.h"
#include "support/ProcessorFixtures.h"

#include <thread>

using namespace orvane;
using ProcessorFixtures::clearAllChangeFlags;
using ProcessorFixtures::Messages;
using ProcessorFixtures::prepare;
using Access = OrvaneAudioProcessorTestAccess;

namespace
{
using Set = juce::AudioChannelSet;

// The largest difference the 24-bit dither with noise shaping 0.5 adds to a sample (1.5 steps of
// error feedback, 2.25 * 2^-23), plus the rounding of the result to float.
constexpr float ditherTolerance = 2.25f / 8388608.0f + 1.0e-7f;

// Runs numberOfSamples of a constant input per channel through the processor in blocks of blockSize
// and returns the output.
juce::AudioBuffer<float> run (OrvaneAudioProcessor& processor, int numberOfSamples, std::initializer_list<float> levels,
                              int blockSize = 512)
{
    // Channels beyond the given levels are fed silence, so a surround test can name just the first
    // ones. The last block is shorter when blockSize does not divide numberOfSamples.
    const int channels = processor.getTotalNumInputChannels();
    juce::AudioBuffer<float> output (channels, numberOfSamples);
    juce::MidiBuffer midi;

    for (int start = 0; start < numberOfSamples; start += blockSize)
    {
        const int length = juce::jmin (blockSize, numberOfSamples - start);
        juce::AudioBuffer<float> block (channels, length);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                block.setSample (c, i, c < (int)levels.size() ? levels.begin()[c] : 0.0f);
        processor.processBlock (block, midi);
        for (int c = 0; c < channels; ++c)
            output.copyFrom (c, start, block, c, 0, length);
    }

    return output;
}
} // namespace

TEST (OrvaneProcessorParameters, HostSeesTenParametersWithTheirNamesAndTexts)
{
    OrvaneAudioProcessor processor (OrvaneBuildVariant::surround());
    EXPECT_EQ (processor.getNumParameters(), 10);

    const auto& hostParameters = processor.getParameters();
    ASSERT_EQ (hostParameters.size(), 10);

    // The order of the names is the index order that hosts and the tests below rely on, for
    // example 0 for the metering mode and 7 for dim.
    const char* names[] = {"Metering mode", "Averaging algorithm", "Expand meter", "Show peaks", "Peak hold",
                           "Discrete meter", "Mono input", "Dim output", "Mute output", "Flip channels"};
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ (hostParameters[i]->getName (100), names[i]);
        EXPECT_EQ (processor.getParameterName (i), names[i]);
        // Four steps put the metering modes at 0, 1/3, 2/3 and 1. The averaging algorithm has two
        // steps as well but shows named values, so it does not count as boolean.
        EXPECT_EQ (hostParameters[i]->getNumSteps(), i == 0 ? 4 : 2);
        EXPECT_EQ (hostParameters[i]->isBoolean(), i >= 2);
        EXPECT_EQ (hostParameters[i]->getCurrentValueAsText(), processor.getParameterText (i));
    }

    EXPECT_EQ (hostParameters[0]->getText (0.0f, 100), "Normal");
    // A value between two steps snaps to one of them: 0.5 * 3 = 1.5 goes up to step 2, which is
    // K-14.
    EXPECT_EQ (hostParameters[0]->getText (0.5f, 100), "K-14");
    EXPECT_EQ (hostParameters[1]->getText (0.0f, 100), "RMS");
    EXPECT_EQ (hostParameters[1]->getText (1.0f, 100), "ITU-R BS.1770-1");
    EXPECT_EQ (hostParameters[7]->getText (1.0f, 100), "On");
    EXPECT_FLOAT_EQ (hostParameters[0]->getValueForText ("K-12"), 1.0f / 3.0f);
    // An unknown text falls back to 0, the value of "Normal".
    EXPECT_EQ (hostParameters[0]->getValueForText ("K-99"), 0.0f);
    EXPECT_EQ (hostParameters[0]->getDefaultValue(), 1.0f);
    EXPECT_EQ (hostParameters[1]->getDefaultValue(), 1.0f);
    EXPECT_EQ (hostParameters[6]->getDefaultValue(), 0.0f);
}

TEST (OrvaneProcessorParameters, HostValuesReachSetParameterAndSendPC)
{
    OrvaneAudioProcessor processor (OrvaneBuildVariant::stereo());
    // Flags left from construction would count as pending changes and disturb the message checks,
    // so they go first.
    clearAllChangeFlags (processor);
    Messages messages (processor);

    processor.getParameters()[0]->setValue (0.5f);
    // The processor stores the snapped step and not the host's number: 0.5 is read back as 2/3.
    EXPECT_EQ (processor.getRealInteger (OrvaneParameters::meteringMode), 14);
    EXPECT_FLOAT_EQ (processor.getParameter (OrvaneParameters::meteringMode), 2.0f / 3.0f);
    EXPECT_TRUE (processor.hasChanged (OrvaneParameters::meteringMode));

    processor.setParameter (OrvaneParameters::dimOutput, 1.0f);
    // take() hands over what has gathered since the last call, so the metering mode set above
    // appears next to dim.
    EXPECT_EQ (messages.take().getChangedParameters(), (std::vector<int>{0, 7}));
    processor.setParameter (OrvaneParameters::dimOutput, 1.0f); // no new value, but the flag is still set: noted again
    EXPECT_EQ (messages.take().getChangedParameters(), (std::vector<int>{7}));
    processor.clearChangeFlag (OrvaneParameters::dimOutput);
    processor.setParameter (OrvaneParameters::dimOutput, 1.0f); // nothing pending: no message
    EXPECT_FALSE (messages.take().any());

    // Host automation of dim and mute moves the output gain as the editor's buttons do.
    EXPECT_EQ (Access::getOutputGainTargetDb (processor), -20.0);
    // Dim is still on from above. Mute replaces its target of -20 dB with -60 dB, and switching
    // mute off brings back -20 dB and not 0 dB.
    processor.getParameters()[8]->setValue (1.0f);
    EXPECT_EQ (Access::getOutputGainTargetDb (processor), -60.0);
    processor.getParameters()[8]->setValue (0.0f);
    EXPECT_EQ (Access::getOutputGainTargetDb (processor), -20.0);
    // Empties the messages caused by mute, so that the last check sees only those of the internal
    // parameter.
    messages.take();

    // An internal parameter sends nothing and its flag is cleared at once.
    processor.setParameter (OrvaneParameters::validationAudioChannel, 1.0f);
    EXPECT_EQ (processor.getRealInteger (OrvaneParameters::validationAudioChannel), 1);
    EXPECT_FALSE (processor.hasChanged (OrvaneParameters::validationAudioChannel));
    EXPECT_FALSE (messages.take().any());
}

TEST (OrvaneProcessorParameters, AveragingAlgorithmFollowsTheParameter)
{
    OrvaneAudioProcessor processor (OrvaneBuildVariant::stereo());
    EXPECT_EQ (processor.getAverageAlgorithm(), 1);
    clearAllChangeFlags (processor);
    Messages messages (processor);

    processor.setParameter (OrvaneParameters::averagingAlgorithm, 0.0f);
    EXPECT_EQ (processor.getAverageAlgorithm(), 0);
    EXPECT_TRUE (messages.take().hasParameterChanged (1));

    // Switches the algorithm alone. The parameter stays at 0, so the two can differ until one of
    // them is set again.
    processor.setAverageAlgorithm (1); // without the parameter
    EXPECT_EQ (processor.getAverageAlgorithm(), 1);
    EXPECT_EQ (processor.getRealInteger (OrvaneParameters::averagingAlgorithm), 0);
}

// changeParameter corrects the request by layout: one channel forces mono input on, two channels
// take the request as it is, and six channels force it off.
TEST (OrvaneProcessorParameters, MonoInputFollowsTheChannelCount)
{
    struct Case
    {
        const OrvaneBuildVariant& variant;
        Set layout;
        float requested, expected;
    };
    const Case cases[] = {
        {OrvaneBuildVariant::stereo(), Set::mono(), 0.0f, 1.0f},
        {OrvaneBuildVariant::stereo(), Set::stereo(), 1.0f, 1.0f},
        {OrvaneBuildVariant::stereo(), Set::stereo(), 0.0f, 0.0f},
        {OrvaneBuildVariant::surround(), Set::create5point1(), 1.0f, 0.0f},
    };

    for (const auto& c : cases)
    {
        OrvaneAudioProcessor processor (c.variant);
        ASSERT_TRUE (processor.setBusesLayout ({{c.layout}, {c.layout}}));
        if (c.expected == 0.0f)
            processor.setParameter (OrvaneParameters::monoInput, 1.0f); // the rule must switch it off again
        processor.changeParameter (OrvaneParameters::monoInput, c.requested);
        EXPECT_EQ (processor.getParameter (OrvaneParameters::monoInput), c.expected) << c.layout.getDescription();
    }
}

TEST (OrvaneProcessorParameters, DimReachesATenthInAThirdOfASecond)
{
    OrvaneAudioProcessor processor (OrvaneBuildVariant::stereo());
    prepare (processor, 48000.0, 512);
    processor.changeParameter (OrvaneParameters::dimOutput, 1.0f);
    EXPECT_EQ (Access::getOutputGainTargetDb (processor), -20.0);

    // The gain moves by 60 / 48000 = 0.00125 dB per sample, so 20 dB take 16000 samples and the
    // rest of the run shows the held level. At sample 1024 the gain has made 1025 steps, or -1.28
    // dB, which gives about 0.431.
    const auto out = run (processor, 1024 + 20000, {0.5f, 0.5f});

    // The gain falls by 60 dB per second from the first sample on; the input reaches the output after
    // 1024 samples: sample k carries 0.5 * 10^(-k / 16000) down to k = 16000 (one third of a second).
    for (int k : {1024, 4000, 8000, 12000, 15990})
        EXPECT_NEAR (out.getSample (0, k), 0.5 * std::pow (10.0, -((k + 1) * 60.0 / 48000.0) / 20.0), ditherTolerance) << k;
    // The ramp has to stop at its target: 0.5 * 0.1 = 0.05 on both channels, without falling
    // further.
    for (int k : {16000, 18000, 21000})
    {
        EXPECT_NEAR (out.getSample (0, k), 0.05f, ditherTolerance) << k;
        EXPECT_NEAR (out.getSample (1, k), 0.05f, ditherTolerance) << k;
    }
}

TEST (OrvaneProcessorParameters, MuteIsSilenceAfterOneSecondAndWinsOverDim)
{
    OrvaneAudioProcessor processor (OrvaneBuildVariant::stereo());
    prepare (processor, 48000.0, 480);
    processor.changeParameter (OrvaneParameters::dimOutput, 1.0f);
    processor.changeParameter (OrvaneParameters::muteOutput, 1.0f);
    // Both options are on, and the lower target wins rather than the sum of -80 dB.
    EXPECT_EQ (Access::getOutputGainTargetDb (processor), -60.0);

    auto out = run (processor, 48000 + 4800, {0.5f, -0.5f}, 480);
    EXPECT_GT (std::abs (out.getSample (0, 47000)), 0.0005f); // -58 dB: not yet silent
    // A plain factor of -60 dB would leave 0.5 * 0.001 = 0.0005, far above the tolerance of about
    // 3.7e-7. The checks therefore hold only if the gain turns into true silence at the end of the
    // ramp.
    for (int k = 48000; k < out.getNumSamples(); ++k)
    {
        ASSERT_LE (std::abs (out.getSample (0, k)), ditherTolerance) << k;
        ASSERT_LE (std::abs (out.getSample (1, k)), ditherTolerance) << k;
    }

    // Mute off with dim still on: back up to -20 dB, at the same speed (40 dB in 2/3 s).
    processor.changeParameter (OrvaneParameters::muteOutput, 0.0f);
    EXPECT_EQ (Access::getOutputGainTargetDb (processor), -20.0);
    // Sample numbers start again at 0, but the gain goes on from silence. The way from -60 to -20
    // dB takes 40 / 0.00125 = 32000 samples: at 30000 the gain is still near -22.5 dB, at 33000 it
    // has arrived.
    out = run (processor, 48000, {0.5f, -0.5f}, 480);
    EXPECT_LT (std::abs (out.getSample (0, 30000)), 0.05f);
    EXPECT_NEAR (out.getSample (0, 33000), 0.05f, ditherTolerance);
    EXPECT_NEAR (out.getSample (1, 47999), -0.05f, ditherTolerance);

    processor.changeParameter (OrvaneParameters::dimOutput, 0.0f);
    EXPECT_EQ (Access::getOutputGainTargetDb (processor), 0.0);
    // 20 dB need 16000 samples, so the last of 24000 is well past the ramp. The comparison is
    // exact because dither would already change the value.
    out = run (processor, 24000, {0.5f, -0.5f}, 480);
    EXPECT_EQ (out.getSample (0, 23999), 0.5f); // back at a factor of 1: untouched
}

TEST (OrvaneProcessorParameters, MonoMixAndFlipActBeforeTheMeasurement)
{
    OrvaneAudioProcessor processor (OrvaneBuildVariant::stereo());
    prepare (processor, 48000.0, 256);

    processor.changeParameter (OrvaneParameters::monoInput, 1.0f);
    processor.changeParameter (OrvaneParameters::flipChannels, 1.0f); // with mono on, flip does nothing
    // The mix is the mean of both channels, (0.5 + 0.25) / 2 = 0.375. The 4096 samples make four
    // full chunks, so the levels read below come from a chunk with the new settings.
    auto out = run (processor, 4096, {0.5f, 0.25f}, 256);
    EXPECT_NEAR (out.getSample (0, 3000), 0.375f, ditherTolerance);
    EXPECT_NEAR (out.getSample (1, 3000), 0.375f, ditherTolerance);
    EXPECT_EQ (out.getSample (0, 3000), out.getSample (1, 3000));
    EXPECT_EQ (Access::getPeakLevels (processor)[0], Access::getPeakLevels (processor)[1]);
    EXPECT_EQ (Access::getRmsLevels (processor)[0], Access::getRmsLevels (processor)[1]);
    EXPECT_EQ (Access::getChunkPhaseCorrelation (processor), 1.0f);

    // Flip has stayed on all the time and takes effect as soon as mono is off. It only swaps
    // samples, so the results are compared exactly.
    processor.changeParameter (OrvaneParameters::monoInput, 0.0f);
    out = run (processor, 4096, {0.5f, 0.25f}, 256);
    EXPECT_EQ (out.getSample (0, 3000), 0.25f);
    EXPECT_EQ (out.getSample (1, 3000), 0.5f);
    EXPECT_EQ (Access::getPeakLevels (processor)[0], 0.25f);
    EXPECT_EQ (Access::getPeakLevels (processor)[1], 0.5f);
}

TEST (OrvaneProcessorParameters, MonoAndFlipNeedExactlyTwoChannels)
{
    OrvaneAudioProcessor processor (OrvaneBuildVariant::surround());
    prepare (processor, 48000.0, 512);
    // setParameter stores the value without the layout rule that changeParameter applies, so the
    // audio path itself has to ignore mono and flip with six channels.
    processor.setParameter (OrvaneParameters::monoInput, 1.0f); // a host can still set it
    processor.setParameter (OrvaneParameters::flipChannels, 1.0f);
    const auto out = run (processor, 2048, {0.5f, 0.25f, 0.125f});
    EXPECT_EQ (out.getSample (0, 1500), 0.5f);
    EXPECT_EQ (out.getSample (1, 1500), 0.25f);
    EXPECT_EQ (out.getSample (2, 1500), 0.125f);
    EXPECT_EQ (Access::getPeakLevels (processor)[1], 0.25f);
}

TEST (OrvaneProcessorParameters, HostThreadSetsValuesWhileAudioRuns)
{
    // setParameter may come from any host thread while the audio thread reads the values.
    OrvaneAudioProcessor processor (OrvaneBuildVariant::stereo());
    prepare (processor, 48000.0, 256);
    std::atomic<bool> running{true};

    std::thread host ([&]
                      {
        // The fixed seed repeats the sequence of values, though not their timing against the
        // audio. nextInt (10) reaches each of the ten host parameters.
        juce::Random random (7);
        while (running)
            processor.getParameters()[random.nextInt (10)]->setValue (random.nextFloat()); });

    const auto out = run (processor, 48000, {0.5f, 0.25f}, 256);
    // The thread is stopped and joined before the assertions, because a failing ASSERT returns
    // from the test and destroying a joinable std::thread ends the program.
    running = false;
    host.join();

    // Whatever the mix of options, no sample may exceed the louder input: mono gives 0.375, flip
    // only swaps, and dim and mute only lower the level.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_LE (std::abs (out.getSample (c, i)), 0.5f + ditherTolerance) << c << " " << i;
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_GE (processor.getParameter (i), 0.0f);
        EXPECT_LE (processor.getParameter (i), 1.0f);
    }
}
