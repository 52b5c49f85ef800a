#include <gtest/gtest.h>
#include "plugin/OrvaneAudioProcessor.h"

#include <cmath>
#include <limits>
#include <vector>

using namespace orvane;

namespace
{
void prepare (OrvaneAudioProcessor& processor, double sampleRate, int blockSize)
{
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

/** Plays `seconds` of a 1 kHz sine at `dbfs` on every channel, in blocks of 512 samples. */
void playSine (OrvaneAudioProcessor& processor, double seconds, double dbfs, const std::vector<float>& channelGains = {})
{
    const int channels = processor.getTotalNumInputChannels();
    const double rate = processor.getSampleRate();
    const auto total = (long)(seconds * rate);
    const double amplitude = std::pow (10.0, dbfs / 20.0);
    juce::AudioBuffer<float> block (channels, 512);
    juce::MidiBuffer midi;
    static long phase = 0;
    for (long done = 0; done < total; done += 512, phase += 512)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 512; ++i)
                block.setSample (c, i, (float)(amplitude * (channelGains.empty() ? 1.0f : channelGains[(size_t)c]) * std::sin (2.0 * M_PI * 1000.0 * (double)(phase + i) / rate)));
        processor.processBlock (block, midi);
    }
}

/** The loudness readings as the editor sees them. */
MeterReadingsView::LoudnessReadings loudnessOf (const OrvaneAudioProcessor& processor)
{
    MeterReadingsView::Readings readings;
    EXPECT_TRUE (processor.getMeterReadings().read (readings));
    return readings.loudness;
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
    bool playing = true;
};
} // namespace

TEST (OrvaneAudioProcessorLoudness, MeasuresTheInputAfterMonoAndBeforeDimAndMute)
{
    OrvaneAudioProcessor processor (OrvaneBuildVariant::stereo());
    prepare (processor, 48000.0, 512);
    EXPECT_TRUE (std::isnan (loudnessOf (processor).integratedLufs));
    processor.changeParameter (OrvaneParameters::muteOutput, 1.0f);

    // Left at −20 dBFS, right silent: −20 − 3.01 LUFS; "Mono input" makes both channels −26.02 dBFS,
    // which reads −26.02 LUFS (a sine of equal level on both channels reads its level, as in Tech 3341).
    // Mute acts on the output only.
    playSine (processor, 4.0, -20.0, {1.0f, 0.0f});
    auto readings = loudnessOf (processor);
    EXPECT_NEAR (readings.shortTermLufs, -23.01, 0.05);
    EXPECT_NEAR (readings.maxTruePeakDbtp, -20.0, 0.05);
    processor.changeParameter (OrvaneParameters::monoInput, 1.0f);
    playSine (processor, 0.5, -20.0, {1.0f, 0.0f});
    processor.requestMeterReset();
    playSine (processor, 4.0, -20.0, {1.0f, 0.0f});
    readings = loudnessOf (processor);
    EXPECT_NEAR (readings.integratedLufs, -26.02, 0.05);
    EXPECT_NEAR (readings.momentaryLufs, -26.02, 0.05);
    EXPECT_NEAR (readings.maxTruePeakDbtp, -26.02, 0.05);
    EXPECT_NEAR (readings.peakToLoudnessRatioLu, 0.0, 0.1);
}

TEST (OrvaneAudioProcessorLoudness, FollowTransportIntegratesWhilePlayingAndRestartsFromAStop)
{
    struct Case
    {
        const char* name;
        bool follow;
        bool stopsBetween;
        double expectedIntegrated;
    };
    // 5 s at −20 LUFS, then (stopped or not) 5 s at −30 LUFS of which the last 5 s are played.
    // Integrated over both parts: the mean energy of −20 and −30, since −30 lies within 10 LU.
    const double bothParts = 10.0 * std::log10 ((std::pow (10.0, -2.0) + std::pow (10.0, -3.0)) / 2.0);
    const Case cases[] = {
        {"follow, plays, stops, plays from a stop", true, true, -30.0},
        {"follow, keeps playing", true, false, bothParts},
        {"not following, stopped transport still measured", false, true, bothParts},
    };
    for (const auto& c : cases)
    {
        OrvaneAudioProcessor processor (OrvaneBuildVariant::stereo());
        TestPlayHead playHead;
        processor.setPlayHead (&playHead);
        processor.changeParameter (OrvaneParameters::followTransport, c.follow ? 1.0f : 0.0f);
        prepare (processor, 48000.0, 512);

        playSine (processor, 5.0, -20.0);
        if (c.stopsBetween)
        {
            playHead.playing = false;
            // While stopped, with "Follow transport" on, this loud stretch must not count.
            playSine (processor, 3.0, -10.0);
            if (c.follow)
                EXPECT_NEAR (loudnessOf (processor).integratedLufs, -20.0, 0.1) << c.name;
            playHead.playing = true;
        }
        playSine (processor, 5.0, -30.0);
        if (!c.follow)
        {
            // The stopped stretch at −10 LUFS counted too: the gated mean of the three.
            const double all = 10.0 * std::log10 ((5.0 * std::pow (10.0, -2.0) + 3.0 * std::pow (10.0, -1.0)) / 8.0);
            EXPECT_NEAR (loudnessOf (processor).integratedLufs, all, 0.3) << c.name;
            continue;
        }
        // The momentary windows straddling a level change count too; 0.3 LU covers them.
        EXPECT_NEAR (loudnessOf (processor).integratedLufs, c.expectedIntegrated, 0.3) << c.name;
        processor.setPlayHead (nullptr);
    }
}

TEST (OrvaneAudioProcessorLoudness, EbuTestSignalsReadTheirPublishedValues)
{
    // EBU Tech 3341 cases 1 to 5 and Tech 3342 cases 1 to 3: stereo 1 kHz sines, the same on both
    // channels, in segments of a level (dBFS) and a length (s), played as a host's input. The published
    // values are -23.0 LUFS (case 2: -33.0) and a range of 10, 5 and 20 LU; within 0.1 LU here.
    struct Case
    {
        const char* name;
        std::vector<std::pair<double, double>> segments;
        double momentaryAndShortTerm, integrated, range;
    };
    const double none = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"Tech 3341 case 1", {{-23.0, 20.0}}, -23.0, -23.0, none},
        {"Tech 3341 case 2", {{-33.0, 20.0}}, -33.0, -33.0, none},
        {"Tech 3341 case 3", {{-36.0, 10.0}, {-23.0, 60.0}, {-36.0, 10.0}}, none, -23.0, none},
        {"Tech 3341 case 4", {{-72.0, 10.0}, {-36.0, 10.0}, {-23.0, 60.0}, {-36.0, 10.0}, {-72.0, 10.0}}, none, -23.0, none},
        {"Tech 3341 case 5", {{-26.0, 20.0}, {-20.0, 20.1}, {-26.0, 20.0}}, none, -23.0, none},
        {"Tech 3342 case 1", {{-20.0, 20.0}, {-30.0, 20.0}}, none, none, 10.0},
        {"Tech 3342 case 2", {{-20.0, 20.0}, {-15.0, 20.0}}, none, none, 5.0},
        {"Tech 3342 case 3", {{-40.0, 20.0}, {-20.0, 20.0}}, none, none, 20.0},
    };
    for (const auto& c : cases)
    {
        OrvaneAudioProcessor processor (OrvaneBuildVariant::stereo());
        prepare (processor, 48000.0, 512);
        for (const auto& [dbfs, seconds] : c.segments)
            playSine (processor, seconds, dbfs);
        const auto readings = loudnessOf (processor);
        if (!std::isnan (c.momentaryAndShortTerm))
        {
            EXPECT_NEAR (readings.momentaryLufs, c.momentaryAndShortTerm, 0.1) << c.name;
            EXPECT_NEAR (readings.shortTermLufs, c.momentaryAndShortTerm, 0.1) << c.name;
        }
        if (!std::isnan (c.integrated))
            EXPECT_NEAR (readings.integratedLufs, c.integrated, 0.1) << c.name;
        if (!std::isnan (c.range))
            EXPECT_NEAR (readings.loudnessRangeLu, c.range, 0.1) << c.name;
    }
}
