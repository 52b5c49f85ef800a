#include <gtest/gtest.h>
#include "plugin/OrvaneAudioProcessor.h"
#include "support/LoudnessTestSignals.h"

#include <cmath>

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
    // EBU Tech 3341 cases 1 to 5 and Tech 3342 cases 1 to 3, played as a host's input in blocks of 512;
    // within 0.1 LU of their published values. Cases 1 and 2 are steady: momentary and short-term read
    // the same as the integrated loudness.
    for (const auto& c : LoudnessTestSignals::tech3341And3342SineCases())
    {
        OrvaneAudioProcessor processor (OrvaneBuildVariant::stereo());
        prepare (processor, c.sampleRate, 512);
        const auto length = (int)c.signal[0].size();
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        for (int start = 0; start < length; start += 512)
        {
            const int count = juce::jmin (512, length - start);
            block.setSize (2, count, false, false, true);
            for (int channel = 0; channel < 2; ++channel)
                block.copyFrom (channel, 0, c.signal[(size_t)channel].data() + start, count);
            processor.processBlock (block, midi);
        }

        const auto readings = loudnessOf (processor);
        const juce::String name (c.name);
        if (name == "3341 case 1" || name == "3341 case 2")
        {
            EXPECT_NEAR (readings.momentaryLufs, *c.integrated, 0.1) << c.name;
            EXPECT_NEAR (readings.shortTermLufs, *c.integrated, 0.1) << c.name;
        }
        if (c.integrated)
            EXPECT_NEAR (readings.integratedLufs, *c.integrated, 0.1) << c.name;
        if (c.range)
            EXPECT_NEAR (readings.loudnessRangeLu, *c.range, 0.1) << c.name;
    }
}
