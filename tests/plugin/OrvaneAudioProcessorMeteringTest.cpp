#include <gtest/gtest.h>
#include "plugin/OrvaneAudioProcessor.h"
#include "support/OrvaneAudioProcessorTestAccess.h"
#include "support/ProcessorFixtures.h"

#include <cmath>
#include <thread>

using namespace orvane;
using ProcessorFixtures::prepare;
using Access = OrvaneAudioProcessorTestAccess;

namespace
{
const float floorDb = LevelBallistics::getMeterMinimumDecibel();

// Plays `seconds` of audio in blocks of 512 samples; sample (channel, index) gives the input.
template <typename Signal>
void play (OrvaneAudioProcessor& processor, double seconds, Signal sample, int start = 0)
{
    const int channels = processor.getTotalNumInputChannels();
    const int total = (int)(seconds * processor.getSampleRate());
    juce::AudioBuffer<float> block (channels, 512);
    juce::MidiBuffer midi;
    for (int done = 0; done < total; done += 512)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 512; ++i)
                block.setSample (c, i, sample (c, start + done + i));
        processor.processBlock (block, midi);
    }
}

// A host transport that the test starts and stops.
struct TestPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        return info;
    }
    bool playing = false;
};
} // namespace

TEST (OrvaneAudioProcessorMetering, StereoSineReadsItsLevelsOnEveryMeter)
{
    OrvaneAudioProcessor processor (OrvaneBuildVariant::stereo());
    EXPECT_EQ (Access::getLevels (processor), nullptr);
    prepare (processor, 48000.0, 512);
    processor.setAverageAlgorithm (0);
    EXPECT_EQ (processor.getAverageAlgorithm(), 0);

    // Left: 1 kHz at half scale (a sample lands on every peak); right: silence.
    play (processor, 3.0, [] (int c, int n)
          { return c == 0 ? 0.5f * (float)std::sin (2.0 * M_PI * n / 48.0) : 0.0f; });

    const auto levels = Access::getLevels (processor);
    ASSERT_NE (levels, nullptr);
    const float halfScale = (float)(20.0 * std::log10 (0.5));
    EXPECT_NEAR (levels->getPeakMeterLevel (0), halfScale, 1e-4);
    EXPECT_NEAR (levels->getMaximumPeakLevel (0), halfScale, 1e-4);
    EXPECT_NEAR (levels->getTruePeakMeterLevel (0), halfScale, 0.01);
    EXPECT_NEAR (levels->getAverageMeterLevel (0), halfScale, 0.03); // RMS + 3.0103 dB of a sine: its peak
    EXPECT_EQ (levels->getNumberOfOverflows (0), 0);
    EXPECT_EQ (levels->getPeakMeterLevel (1), floorDb);
    EXPECT_EQ (levels->getTruePeakMeterLevel (1), floorDb);
    EXPECT_NEAR (levels->getStereoMeterValue(), -1.0f, 0.01f);
    EXPECT_NEAR (levels->getPhaseCorrelation(), 1.0f, 1e-6);

    // ITU-R BS.1770-1: −6.02 dBFS sine at 1 kHz on one front channel: −9.03 + 0.70 − 0.691 dB.
    processor.setAverageAlgorithm (7);
    EXPECT_EQ (processor.getAverageAlgorithm(), 1);
    play (processor, 3.0, [] (int c, int n)
          { return c == 0 ? 0.5f * (float)std::sin (2.0 * M_PI * n / 48.0) : 0.0f; });
    EXPECT_NEAR (levels->getAverageMeterLevel (0), 10.0 * std::log10 (0.125) + 0.70 - 0.691, 0.05);
    EXPECT_EQ (levels->getAverageMeterLevel (1), floorDb);

    processor.releaseResources();
    EXPECT_EQ (Access::getLevels (processor), nullptr);
    EXPECT_NEAR (levels->getPeakMeterLevel (0), halfScale, 1e-4); // a held state outlives the release
}

TEST (OrvaneAudioProcessorMetering, SurroundFullScaleCountsOverflowsAndSkipsTheLfeInLoudness)
{
    OrvaneAudioProcessor processor (OrvaneBuildVariant::surround());
    prepare (processor, 96000.0, 512);
    ASSERT_EQ (processor.getTotalNumInputChannels(), 6);

    // Full-scale 1 kHz on the LFE only: peak 0 dB and overflows there, loudness silence.
    EXPECT_EQ (Access::changeMeterAlgorithm (processor, 1), 1);
    play (processor, 1.0, [] (int c, int n)
          { return c == 3 ? (float)std::sin (2.0 * M_PI * n / 96.0) : 0.0f; });
    auto levels = Access::getLevels (processor);
    EXPECT_EQ (levels->getAverageMeterLevel (0), floorDb);
    EXPECT_NEAR (levels->getPeakMeterLevel (0), 0.0f, 1e-4); // combined: the loudest channel
    EXPECT_GT (levels->getNumberOfOverflows (0), 0);
    levels->setAverageAlgorithm (0);
    EXPECT_EQ (levels->getPeakMeterLevel (0), floorDb);
    EXPECT_NEAR (levels->getPeakMeterLevel (3), 0.0f, 1e-4);
}

TEST (OrvaneAudioProcessorMetering, TransportStartResetsTheMeterState)
{
    OrvaneAudioProcessor processor (OrvaneBuildVariant::stereo());
    TestPlayHead playHead;
    processor.setPlayHead (&playHead);
    prepare (processor, 44100.0, 512);

    play (processor, 0.5, [] (int, int n)
          { return n % 2 == 0 ? 1.0f : -1.0f; });
    auto levels = Access::getLevels (processor);
    EXPECT_NEAR (levels->getMaximumPeakLevel (0), 0.0f, 1e-6);
    EXPECT_GT (levels->getNumberOfOverflows (0), 0);

    playHead.playing = true;
    play (processor, 0.1, [] (int, int)
          { return 0.0f; });
    EXPECT_EQ (levels->getMaximumPeakLevel (0), floorDb);
    EXPECT_EQ (levels->getNumberOfOverflows (0), 0);
    processor.setPlayHead (nullptr);
}

TEST (OrvaneAudioProcessorMetering, ReadersAndAlgorithmChangesRaceSafelyWithPrepareAndRelease)
{
    // One thread plays the host (prepare, blocks, release); another reads the meter state, switches
    // the algorithm and asks for holds and resets, as the editor and a host's automation do. Run under ThreadSanitizer in CI.
    OrvaneAudioProcessor processor (OrvaneBuildVariant::stereo());
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};

    std::thread editor ([&]
                        {
        int algorithm = 0;
        while (! done)
        {
            if (auto levels = Access::getLevels (processor))
            {
                float sum = 0.0f;
                for (int c = 0; c < levels->getNumberOfChannels(); ++c)
                    sum += levels->getPeakMeterLevel (c) + levels->getAverageMeterLevel (c) + levels->getTruePeakMeterLevel (c);
                sum += levels->getPhaseCorrelation();
                // A host's "Peak hold" and the Reset button, both handed to the audio thread.
                processor.setParameter (OrvaneParameters::peakHold, (float) ((++reads & 1) != 0));
                if (reads % 7 == 0)
                    levels->requestReset();
                EXPECT_FALSE (std::isnan (sum));
            }
            Access::changeMeterAlgorithm (processor, algorithm ^= 1);
            std::this_thread::yield();
        } });

    for (int round = 0; round < 4; ++round)
    {
        prepare (processor, round % 2 == 0 ? 44100.0 : 48000.0, 256);
        play (processor, 0.2, [] (int c, int n)
              { return 0.25f * (float)std::sin (0.05 * n + c); });
        processor.releaseResources();
    }
    done = true;
    editor.join();
    EXPECT_GT (reads.load(), 0);
}

TEST (OrvaneAudioProcessorMetering, AlgorithmChangeFromAnotherThreadReachesTheMeterStateAtTheNextChunk)
{
    OrvaneAudioProcessor processor (OrvaneBuildVariant::stereo());
    prepare (processor, 48000.0, 512);
    processor.setAverageAlgorithm (1);
    const auto levels = Access::getLevels (processor);
    ASSERT_NE (levels, nullptr);
    ASSERT_EQ (levels->getAverageAlgorithm(), 1);

    // A host automating the parameter from its own thread: the meter state follows with the filters.
    std::thread host ([&processor]
                      { processor.setAverageAlgorithm (0); });
    host.join();
    EXPECT_EQ (levels->getAverageAlgorithm(), 1);

    play (processor, 1024.0 / 48000.0, [] (int, int)
          { return 0.0f; });
    EXPECT_EQ (levels->getAverageAlgorithm(), 0);
    processor.releaseResources();
}

TEST (OrvaneAudioProcessorMetering, HostPeakHoldActsWithoutTheEditorAndSurvivesAPrepare)
{
    // A peak of 0.5 (-6.02 dB), then 12 seconds of silence: past the 10-second hold time the peak
    // mark falls at 26/3 dB per second unless "Peak hold" is on, set by the host with no editor open.
    struct Case
    {
        const char* name;
        bool hold, prepareAgain;
    };
    const float peakDb = 20.0f * std::log10 (0.5f);

    for (const auto& c : {Case{"hold off", false, false}, Case{"hold on", true, false}, Case{"hold on, prepared again", true, true}})
    {
        OrvaneAudioProcessor processor (OrvaneBuildVariant::stereo());
        prepare (processor, 48000.0, 512);
        processor.getParameters()[OrvaneParameters::peakHold]->setValue (c.hold ? 1.0f : 0.0f);
        if (c.prepareAgain)
        {
            processor.releaseResources();
            prepare (processor, 44100.0, 512);
        }

        play (processor, 0.1, [] (int, int n)
              { return n == 100 ? 0.5f : 0.0f; });
        play (processor, 12.0, [] (int, int)
              { return 0.0f; });
        const auto levels = Access::getLevels (processor);
        if (c.hold)
            EXPECT_NEAR (levels->getPeakMeterPeakLevel (0), peakDb, 1e-3) << c.name;
        else
            EXPECT_LT (levels->getPeakMeterPeakLevel (0), peakDb - 10.0f) << c.name;
    }
}
