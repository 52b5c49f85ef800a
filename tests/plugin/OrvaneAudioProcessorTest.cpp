/*
 * Checks the processor's frame around the options: latency, accepted bus layouts and sample rates,
 * bypass, the delay of the audio and the readings taken from it. Audio is collected into chunks of
 * 1024 samples whatever the block size, and each full chunk at a supported rate yields one set of
 * readings while the samples come out 1024 later. Delay tests compare the output bit for bit with
 * a computed input and count the readings through the processor's notices. Measurement tests feed
 * exactly one chunk after prepare and read its levels through the test access class.
 */
#include <gtest/gtest.h>
#include "plugin/OrvaneAudioProcessor.h"
#include "support/OrvaneAudioProcessorTestAccess.h"
#include "support/ProcessorFixtures.h"

using namespace orvane;
using ProcessorFixtures::prepare;
using Access = OrvaneAudioProcessorTestAccess;

namespace
{
using Set = juce::AudioChannelSet;

// Counts the chunks whose readings the processor noted for the editor since its creation.
struct ReadingsCounter
{
    // Remembers the number at the start, so only later chunks count. It must be made before the
    // audio is played, and the processor has to outlive it because the notices are held by
    // reference. The member notices is declared before start, which is initialised from it.
    explicit ReadingsCounter (const OrvaneAudioProcessor& p) :
        notices (p.getNotices()), start (notices.getNumberOfReadings()) {}
    int count() const { return (int)(notices.getNumberOfReadings() - start); }

    const OrvaneNotices& notices;
    const std::uint64_t start;
};

// The value depends on channel and index, so swapped channels or a delay that is off by one sample
// show up. Index + 1 keeps the first sample of channel 0 from being zero, which would look like
// the silence of the delay. Peaks stay at or below 0.55 with six channels, clear of an overflow.
float inputSample (int channel, int index)
{
    return std::sin (0.001f * (float)(index + 1) * (float)(channel + 1)) * 0.5f + (float)channel * 0.01f;
}

// Feeds one chunk (1024 samples, one block) with the given samples per channel.
void processOneChunk (OrvaneAudioProcessor& processor, const std::function<float (int, int)>& sample)
{
    // The block fills a chunk exactly, so the readings are ready when processBlock returns. This
    // holds only if no part of a chunk is waiting from earlier blocks.
    const int channels = processor.getTotalNumInputChannels();
    juce::AudioBuffer<float> block (channels, 1024);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < 1024; ++i)
            block.setSample (c, i, sample (c, i));
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
}
} // namespace

TEST (OrvaneAudioProcessor, LatencyIsReportedFromConstruction)
{
    for (auto* variant : {&OrvaneBuildVariant::stereo(), &OrvaneBuildVariant::surround()})
    {
        OrvaneAudioProcessor processor (*variant);
        // Read before prepare on purpose: the latency has to be known from the start, and the
        // prepare below must leave it as it is.
        EXPECT_EQ (processor.getLatencySamples(), 1024);
        EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
        EXPECT_EQ (processor.getNumPrograms(), 0);
        EXPECT_TRUE (processor.hasEditor());
        EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
        prepare (processor, 48000.0, 512);
        EXPECT_EQ (processor.getLatencySamples(), 1024);
    }
}

TEST (OrvaneAudioProcessor, LayoutsFollowTheBuild)
{
    struct Case
    {
        const OrvaneBuildVariant& variant;
        Set input, output;
        bool accepted;
    };
    // This set has as many channels as create5point0() but side surrounds in place of Ls and Rs.
    // It is refused, which shows that the channel types decide and not their number.
    Set fivePointZeroSide;
    for (auto type : {Set::left, Set::right, Set::centre, Set::leftSurroundSide, Set::rightSurroundSide})
        fivePointZeroSide.addChannel (type);
    const auto& surround = OrvaneBuildVariant::surround();
    const auto& stereo = OrvaneBuildVariant::stereo();
    // In the accepted rows, input and output are the same. The surround build takes stereo, 5.0
    // and 5.1, the stereo build takes mono and stereo; a change of the channel count between input
    // and output is refused.
    const Case cases[] = {
        {surround, Set::stereo(), Set::stereo(), true},
        {surround, Set::create5point0(), Set::create5point0(), true},
        {surround, Set::create5point1(), Set::create5point1(), true},
        {surround, Set::create5point1(), Set::stereo(), false},
        {surround, Set::mono(), Set::mono(), false},
        {surround, Set::quadraphonic(), Set::quadraphonic(), false},
        {surround, Set::create7point1(), Set::create7point1(), false},
        {surround, fivePointZeroSide, fivePointZeroSide, false},
        {surround, Set::disabled(), Set::stereo(), false},
        {stereo, Set::mono(), Set::mono(), true},
        {stereo, Set::stereo(), Set::stereo(), true},
        {stereo, Set::mono(), Set::stereo(), false},
        {stereo, Set::create5point1(), Set::create5point1(), false},
        {stereo, Set::disabled(), Set::disabled(), false},
    };

    for (const auto& c : cases)
    {
        OrvaneAudioProcessor processor (c.variant);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted)
            << c.variant.pluginName << ": " << c.input.getDescription() << " / " << c.output.getDescription();
    }

    OrvaneAudioProcessor processor (stereo);
    EXPECT_FALSE (processor.checkBusesLayoutSupported ({})); // no buses at all
}

// Processes two blocks of 1024 samples (inputSample from index 0) with the given call and checks that
// the output is the input delayed by 1024 samples, with nothing else done to it.
void expectTwoBlocksDelayedUnchanged (OrvaneAudioProcessor& processor,
                                      void (OrvaneAudioProcessor::*process) (juce::AudioBuffer<float>&, juce::MidiBuffer&),
                                      const std::string& what)
{
    const int channels = processor.getTotalNumInputChannels();
    juce::MidiBuffer midi;
    for (int block = 0; block < 2; ++block)
    {
        juce::AudioBuffer<float> buffer (channels, 1024);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 1024; ++i)
                buffer.setSample (c, i, inputSample (c, block * 1024 + i));
        (processor.*process) (buffer, midi);
        // The first block returns the empty delay, the second returns the first block's samples:
        // output sample 1024 + i is input sample i. ASSERT_EQ allows no difference, so any gain or
        // dither would fail here.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 1024; ++i)
                ASSERT_EQ (buffer.getSample (c, i), block == 0 ? 0.0f : inputSample (c, i))
                    << what << ", channel " << c << ", sample " << block * 1024 + i;
    }
}

TEST (OrvaneAudioProcessor, UnsupportedSampleRatesPassTheAudioDelayedWithoutMeasuringIt)
{
    struct Case
    {
        double rate;
        bool accepted;
    };
    for (auto c : {Case{44100.0, true}, Case{192000.0, true}, Case{32000.0, false}, Case{22050.0, false}, Case{384000.0, false}})
    {
        OrvaneAudioProcessor processor (OrvaneBuildVariant::stereo());
        ReadingsCounter counter (processor);
        prepare (processor, c.rate, 1024);
        EXPECT_EQ (processor.isSampleRateValid(), c.accepted) << c.rate;

        expectTwoBlocksDelayedUnchanged (processor, &OrvaneAudioProcessor::processBlock, std::to_string (c.rate));
        // Two blocks of 1024 samples are two chunks. At a refused rate the audio is still delayed
        // in the same way, but no reading is noted.
        EXPECT_EQ (counter.count(), c.accepted ? 2 : 0) << c.rate;
    }

    // A supported rate after an unsupported one measures again.
    OrvaneAudioProcessor processor (OrvaneBuildVariant::stereo());
    ReadingsCounter counter (processor);
    // The second prepare has to lift the refusal left by the first one.
    prepare (processor, 384000.0, 1024);
    prepare (processor, 48000.0, 1024);
    processOneChunk (processor, [] (int, int)
                     { return 0.5f; });
    EXPECT_EQ (counter.count(), 1);
    EXPECT_EQ (Access::getPeakLevels (processor)[0], 0.5f);
}

TEST (OrvaneAudioProcessor, BypassedBlocksAreDelayedWithoutOptionsAndStillMeasured)
{
    struct Case
    {
        const char* name;
        std::vector<int> switchedOn;
    };
    const Case cases[] = {
        {"mono and dim", {OrvaneParameters::monoInput, OrvaneParameters::dimOutput}},
        {"flip and mute", {OrvaneParameters::flipChannels, OrvaneParameters::muteOutput}},
    };

    for (const auto& c : cases)
    {
        OrvaneAudioProcessor processor (OrvaneBuildVariant::stereo());
        ReadingsCounter counter (processor);
        // The options are on before the first sample. An option that acted in bypass would alter
        // the output compared below: mono and flip change the channels, dim and mute the level.
        for (int index : c.switchedOn)
            processor.setParameter (index, 1.0f);
        prepare (processor, 48000.0, 1024);

        expectTwoBlocksDelayedUnchanged (processor, &OrvaneAudioProcessor::processBlockBypassed, c.name);
        EXPECT_EQ (counter.count(), 2) << c.name;
        // The second chunk's samples 1024 ... 2047, as the input had them.
        float peak = 0.0f;
        // Channel 1 differs from channel 0 in both frequency and offset, so a measurement after a
        // flip or a mono mix would give another peak.
        for (int i = 1024; i < 2048; ++i)
            peak = std::max (peak, std::abs (inputSample (1, i)));
        EXPECT_EQ (Access::getPeakLevels (processor)[1], peak) << c.name;
    }
}

TEST (OrvaneAudioProcessor, BlocksBeforePrepareAndAfterReleaseAreSilent)
{
    OrvaneAudioProcessor processor (OrvaneBuildVariant::stereo());
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    // The first round runs before any prepare, the second after the prepare and release that end
    // the first. In both, the ones written to the block must be replaced by silence and not passed
    // on.
    for (int step = 0; step < 2; ++step)
    {
        for (int i = 0; i < 256; ++i)
            block.setSample (0, i, 1.0f);
        processor.processBlock (block, midi);
        EXPECT_EQ (block.getMagnitude (0, 256), 0.0f);
        prepare (processor, 48000.0, 256);
        processor.releaseResources();
    }
}

// A block size table, including blocks larger than announced at prepare.
struct DelayCase
{
    // A host may send blocks larger than it announced, so the two sizes are separate: prepare gets
    // the first, processBlock the second.
    int announcedBlockSize, blockSize;
};

// GoogleTest finds this overload through the namespace of DelayCase, so the two must stay
// together. Without it, a failing case would print its parameter as raw bytes.
void PrintTo (const DelayCase& c, std::ostream* stream)
{
    *stream << "announced " << c.announcedBlockSize << ", blocks of " << c.blockSize;
}

// Empty, but TEST_P needs a fixture class that carries the parameter type.
class OrvaneAudioProcessorDelay : public ::testing::TestWithParam<DelayCase>
{
};

TEST_P (OrvaneAudioProcessorDelay, OutputIsTheInputDelayedBy1024AndEveryChunkIsMeasured)
{
    const auto [announced, blockSize] = GetParam();
    // Ten full chunks and 100 samples more. The rest leaves a chunk unfinished at the end of the
    // first pass, which reset() must throw away.
    constexpr int total = 10 * 1024 + 100;

    for (auto* variant : {&OrvaneBuildVariant::stereo(), &OrvaneBuildVariant::surround()})
    {
        OrvaneAudioProcessor processor (*variant);
        ReadingsCounter counter (processor);
        prepare (processor, 48000.0, announced);
        const int channels = processor.getTotalNumInputChannels();
        juce::MidiBuffer midi;

        for (int pass = 0; pass < 2; ++pass) // the second pass after reset()
        {
            for (int start = 0; start < total; start += blockSize)
            {
                // The last block is cut to what remains: with blocks of 3000, three full ones
                // leave 10340 - 9000 = 1340 samples.
                const int count = juce::jmin (blockSize, total - start);
                juce::AudioBuffer<float> block (channels, count);
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < count; ++i)
                        block.setSample (c, i, inputSample (c, start + i));

                processor.processBlock (block, midi);

                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < count; ++i)
                    {
                        const int index = start + i;
                        // The second pass expects 1024 samples of silence again. Without a working
                        // reset(), audio from the end of the first pass would come out here.
                        const float expected = index < 1024 ? 0.0f : inputSample (c, index - 1024);
                        ASSERT_EQ (block.getSample (c, i), expected)
                            << variant->pluginName << " block " << blockSize << " channel " << c << " sample " << index;
                    }
            }
            processor.reset();
        }

        // Integer division drops the unfinished chunk of each pass: 2 * (10340 / 1024) = 20
        // readings, however the blocks cut the audio.
        EXPECT_EQ (counter.count(), 2 * (total / 1024)) << variant->pluginName << " block " << blockSize;
    }
}

// The sizes cover single samples, blocks that do not divide a chunk (7 and 1000), exact chunks,
// several chunks in one block (4096) and, in the last three, more samples than announced.
INSTANTIATE_TEST_SUITE_P (BlockSizes, OrvaneAudioProcessorDelay,
                          ::testing::Values (DelayCase{1, 1}, DelayCase{7, 7}, DelayCase{64, 64}, DelayCase{256, 256},
                                             DelayCase{1000, 1000}, DelayCase{1024, 1024}, DelayCase{4096, 4096},
                                             DelayCase{512, 3000}, DelayCase{256, 10000}, DelayCase{4096, 4097}),
                          [] (const auto& info)
                          {
                              // GoogleTest needs distinct names made of letters, digits and
                              // underscores, such as Announced512_Block3000.
                              return "Announced" + std::to_string (info.param.announcedBlockSize) + "_Block" + std::to_string (info.param.blockSize);
                          });

//==============================================================================
TEST (OrvaneAudioProcessorMeasurement, PeakRmsAndOverflowsOfOneChunk)
{
    OrvaneAudioProcessor processor (OrvaneBuildVariant::stereo());
    prepare (processor, 44100.0, 1024);

    // Channel 0: a sine of period 64 at full scale, exact 1.0 at its crests (32 of them per chunk).
    // Channel 1: a square of +-0.9999, which is not an overflow.
    processOneChunk (processor, [] (int c, int i)
                     {
        if (c == 1)
            return (i % 2 == 0) ? 0.9999f : -0.9999f;
        const int phase = i % 64;
        // The crests are written as exact values, because the overflow count depends on samples
        // reaching full scale. The 1024 samples hold 16 whole periods with two crests each, and
        // whole periods also make the RMS value sqrt (0.5).
        return phase == 16 ? 1.0f : phase == 48 ? -1.0f : (float) std::sin (2.0 * juce::MathConstants<double>::pi * phase / 64.0); });

    EXPECT_EQ (Access::getPeakLevels (processor)[0], 1.0f);
    EXPECT_NEAR (Access::getRmsLevels (processor)[0], std::sqrt (0.5f), 1.0e-6f);
    EXPECT_EQ (Access::getOverflowCounts (processor)[0], 32);
    EXPECT_EQ (Access::getPeakLevels (processor)[1], 0.9999f);
    EXPECT_NEAR (Access::getRmsLevels (processor)[1], 0.9999f, 1.0e-6f);
    EXPECT_EQ (Access::getOverflowCounts (processor)[1], 0);
    EXPECT_NEAR (Access::getTimePassed (processor), 1024.0f / 44100.0f, 1.0e-7f);
}

TEST (OrvaneAudioProcessorMeasurement, CorrelationAndStereoValueOfOneChunk)
{
    struct Case
    {
        const char* name;
        float leftGain, rightGain;
        float correlation, stereoValue;
    };
    // The stereo values follow the level difference divided by the louder side: for 0.5 and 0.25,
    // (0.25 - 0.5) / 0.5 = -0.5. With one side silent the correlation reads 1. The last row peaks
    // near -86 dB and must read as neutral; by the same formula it would give (2 - 5) / 5 = -0.6.
    const Case cases[] = {
        {"L = R", 0.5f, 0.5f, 1.0f, 0.0f},
        {"L = -R", 0.5f, -0.5f, -1.0f, 0.0f},
        {"L only", 0.5f, 0.0f, 1.0f, -1.0f},
        {"R only", 0.0f, 0.5f, 1.0f, 1.0f},
        {"R half of L", 0.5f, 0.25f, 1.0f, -0.5f},
        {"L half of R", 0.25f, 0.5f, 1.0f, 0.5f},
        {"silence", 0.0f, 0.0f, 1.0f, 0.0f},
        {"below -80 dB", 5.0e-5f, 2.0e-5f, 1.0f, 0.0f},
    };

    for (const auto& c : cases)
    {
        OrvaneAudioProcessor processor (OrvaneBuildVariant::stereo());
        prepare (processor, 48000.0, 1024);
        processOneChunk (processor, [&] (int channel, int i)
                         {
            // A period of 128 gives eight whole periods per chunk, so the ratio of the measured
            // levels equals the ratio of the gains.
            const float s = (float) std::sin (2.0 * juce::MathConstants<double>::pi * i / 128.0);
            return s * (channel == 0 ? c.leftGain : c.rightGain); });

        EXPECT_NEAR (Access::getChunkPhaseCorrelation (processor), c.correlation, 1.0e-5f) << c.name;
        EXPECT_NEAR (Access::getChunkStereoMeterValue (processor), c.stereoValue, 1.0e-5f) << c.name;
        if (c.leftGain == 0.0f && c.rightGain == 0.0f)
        {
            EXPECT_EQ (Access::getPeakLevels (processor)[0], 0.0f);
            EXPECT_EQ (Access::getRmsLevels (processor)[1], 0.0f);
            EXPECT_EQ (Access::getTruePeakLevels (processor)[0], 0.0f);
            // Silence must give a finite average level, although the logarithm of zero is minus
            // infinity.
            EXPECT_NEAR (Access::getAverageLevels (processor)[0], -113.0203f, 1.0e-4f);
        }
    }
}

TEST (OrvaneAudioProcessorMeasurement, MonoLayoutOfTheStereoBuildMeasuresChannelZeroOnly)
{
    OrvaneAudioProcessor processor (OrvaneBuildVariant::stereo());
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (Set::mono());
    mono.outputBuses.add (Set::mono());
    ASSERT_TRUE (processor.setBusesLayout (mono));
    prepare (processor, 48000.0, 1024);

    // With a single channel there is nothing to compare, so correlation and stereo value keep
    // their neutral 1 and 0, and the levels hold one entry instead of two.
    EXPECT_FALSE (Access::isStereoInput (processor));
    processOneChunk (processor, [] (int, int i)
                     { return (i % 2 == 0) ? 0.25f : -0.25f; });
    ASSERT_EQ (Access::getPeakLevels (processor).size(), 1);
    EXPECT_EQ (Access::getPeakLevels (processor)[0], 0.25f);
    EXPECT_EQ (Access::getChunkPhaseCorrelation (processor), 1.0f);
    EXPECT_EQ (Access::getChunkStereoMeterValue (processor), 0.0f);
}

TEST (OrvaneAudioProcessorMeasurement, SurroundChannelsAreMeasuredSeparately)
{
    OrvaneAudioProcessor processor (OrvaneBuildVariant::surround());
    prepare (processor, 48000.0, 1024);
    ASSERT_EQ (processor.getTotalNumInputChannels(), 6);
    EXPECT_FALSE (Access::isStereoInput (processor));

    // Channel c alternates between +-gain(c); the last one (Rs) at full scale overflows on every sample.
    const auto gain = [] (int c)
    { return c == 5 ? 1.0f : 0.125f * (float)(c + 1); };
    // The gains are 0.125, 0.25, 0.375, 0.5 and 0.625, then 1.0. Each is different and exact in a
    // float, so the peaks can be compared with EXPECT_EQ and a mixed-up channel is noticed. Full
    // scale counts as an overflow with either sign, hence 1024 on the last channel.
    processOneChunk (processor, [&] (int c, int i)
                     { return (i % 2 == 0 ? 1.0f : -1.0f) * gain (c); });
    for (int c = 0; c < 6; ++c)
    {
        EXPECT_EQ (Access::getPeakLevels (processor)[c], gain (c)) << c;
        EXPECT_EQ (Access::getOverflowCounts (processor)[c], c == 5 ? 1024 : 0) << c;
    }
}
