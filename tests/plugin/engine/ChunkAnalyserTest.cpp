#include "plugin/engine/ChunkAnalyser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace orvane;

namespace
{
constexpr int chunkSize = 1024;

/** An analyser prepared for a stereo input, and the meter state it feeds. */
struct StereoMeter
{
    StereoMeter (double sampleRate, int algorithm) :
        levels (2, algorithm, false, false)
    {
        analyser.prepare (juce::AudioChannelSet::stereo(), 2, sampleRate, chunkSize, algorithm);
        chunkSeconds = (float)chunkSize / (float)sampleRate;
    }

    void measure (juce::AudioBuffer<float>& chunk) { analyser.measureChunk (chunk, chunkSeconds, true, false, &levels); }

    ChunkAnalyser analyser;
    LevelBallistics levels;
    float chunkSeconds;
};

/** Chunk number `index` of a 1 kHz sine at half scale on both channels, at 48 kHz: a sample lands
    on every crest, so its sample peak is 0.5 (-6.02 dB). */
juce::AudioBuffer<float> sineChunk (int index)
{
    juce::AudioBuffer<float> chunk (2, chunkSize);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < chunkSize; ++i)
            chunk.setSample (c, i, 0.5f * (float)std::sin (2.0 * M_PI * (index * chunkSize + i) / 48.0));
    return chunk;
}

std::string nameOf (float value)
{
    return std::isnan (value) ? "NaN" : (value > 0.0f ? "+Inf" : "-Inf");
}
} // namespace

TEST (ChunkAnalyser, TruePeakOfAChunkIsNeverBelowItsSamplePeak)
{
    // A lone full-scale sample is its own true peak: band-limited interpolation through it cannot
    // pass below it. The up-sampler's filter alone reads it slightly low at the sample's place.
    for (const double sampleRate : {44100.0, 96000.0, 192000.0})
        for (const int position : {0, 1, 511, 1023})
            for (const float sign : {1.0f, -1.0f})
            {
                SCOPED_TRACE (testing::Message() << sampleRate << " Hz, sample " << position << ", sign " << sign);
                StereoMeter meter (sampleRate, 0);

                for (int index = 0; index < 4; ++index)
                {
                    juce::AudioBuffer<float> chunk (2, chunkSize);
                    chunk.clear();
                    if (index == 1)
                        chunk.setSample (0, position, sign);
                    meter.measure (chunk);

                    EXPECT_EQ (meter.analyser.getPeakLevels()[0], index == 1 ? 1.0f : 0.0f) << "chunk " << index;
                    EXPECT_GE (meter.analyser.getTruePeakLevels()[0], meter.analyser.getPeakLevels()[0]) << "chunk " << index;
                }

                EXPECT_EQ (meter.levels.getMaximumPeakLevel (0), 0.0f);
                EXPECT_GE (meter.levels.getMaximumTruePeakLevel (0), 0.0f);
            }
}

TEST (ChunkAnalyser, NonFiniteSamplesAreOverflowsAndMeasureAsSilence)
{
    // Every reading of a chunk with a NaN or an infinity equals that of the same chunk with 0 in its
    // place, the overflow count aside, and so does every later reading (the filters recover).
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    constexpr int poisonedChunk = 3, chunks = 40;

    for (const int algorithm : {0, 1})
        for (const float value : {nan, inf, -inf})
            for (const int channel : {0, 1})
                for (const int position : {0, 500, 1023})
                {
                    SCOPED_TRACE (testing::Message() << nameOf (value) << " in channel " << channel << " at sample "
                                                     << position << ", algorithm " << algorithm);
                    StereoMeter poisoned (48000.0, algorithm), reference (48000.0, algorithm);
                    EXPECT_FALSE (poisoned.analyser.hasMetNonFiniteSamples());

                    for (int index = 0; index < chunks; ++index)
                    {
                        auto chunk = sineChunk (index), referenceChunk = sineChunk (index);
                        if (index == poisonedChunk)
                        {
                            chunk.setSample (channel, position, value);
                            referenceChunk.setSample (channel, position, 0.0f);
                        }
                        poisoned.measure (chunk);
                        reference.measure (referenceChunk);

                        const auto& p = poisoned.analyser;
                        const auto& r = reference.analyser;
                        for (int c = 0; c < 2; ++c)
                        {
                            ASSERT_EQ (p.getPeakLevels()[c], r.getPeakLevels()[c]) << "chunk " << index;
                            ASSERT_EQ (p.getRmsLevels()[c], r.getRmsLevels()[c]) << "chunk " << index;
                            ASSERT_EQ (p.getAverageLevels()[c], r.getAverageLevels()[c]) << "chunk " << index;
                            ASSERT_EQ (p.getTruePeakLevels()[c], r.getTruePeakLevels()[c]) << "chunk " << index;
                            const int extra = (index == poisonedChunk && c == channel) ? 1 : 0;
                            ASSERT_EQ (p.getOverflowCounts()[c], r.getOverflowCounts()[c] + extra) << "chunk " << index;
                        }
                        ASSERT_EQ (p.getChunkPhaseCorrelation(), r.getChunkPhaseCorrelation()) << "chunk " << index;
                        ASSERT_EQ (p.getChunkStereoMeterValue(), r.getChunkStereoMeterValue()) << "chunk " << index;
                    }

                    EXPECT_TRUE (poisoned.analyser.hasMetNonFiniteSamples());
                    EXPECT_FALSE (reference.analyser.hasMetNonFiniteSamples());

                    // Under ITU-R BS.1770-1 the meter state shows channel 0 only, combined from all.
                    const auto& p = poisoned.levels;
                    const auto& r = reference.levels;
                    for (int c = 0; c < (algorithm == 1 ? 1 : 2); ++c)
                    {
                        EXPECT_EQ (p.getNumberOfOverflows (c), algorithm == 1 || c == channel ? 1 : 0);
                        EXPECT_NEAR (p.getMaximumPeakLevel (c), 20.0 * std::log10 (0.5), 1.0e-3);
                        EXPECT_EQ (p.getMaximumTruePeakLevel (c), r.getMaximumTruePeakLevel (c));
                        EXPECT_EQ (p.getPeakMeterLevel (c), r.getPeakMeterLevel (c));
                        EXPECT_EQ (p.getTruePeakMeterLevel (c), r.getTruePeakMeterLevel (c));
                        EXPECT_EQ (p.getAverageMeterLevel (c), r.getAverageMeterLevel (c));
                        EXPECT_TRUE (std::isfinite (p.getAverageMeterLevel (c)));
                    }
                    // Equal channels: after the run-out the smoothed values are back at their settled values.
                    EXPECT_NEAR (p.getPhaseCorrelation(), 1.0f, 1.0e-3f);
                    EXPECT_NEAR (p.getStereoMeterValue(), 0.0f, 1.0e-3f);
                }
}

TEST (ChunkAnalyser, RmsAndCorrelationAreThoseOfTheDirectSums)
{
    // The RMS of each channel is that of AudioBuffer::getRMSLevel (float squares summed in double in
    // sample order) and the correlation that of its float sums in sample order, bit for bit, whatever
    // the layout, with mono on or off.
    struct Case
    {
        juce::AudioChannelSet layout;
        bool mono;
    };
    const Case cases[] = {{juce::AudioChannelSet::stereo(), false},
                          {juce::AudioChannelSet::stereo(), true},
                          {juce::AudioChannelSet::mono(), false},
                          {juce::AudioChannelSet::create5point1(), false}};
    juce::Random random (7);
    for (const auto& c : cases)
    {
        const int channels = c.layout.size();
        const bool stereo = channels == 2;
        SCOPED_TRACE (testing::Message() << channels << " channels, mono " << c.mono);
        ChunkAnalyser analyser;
        analyser.prepare (c.layout, channels, 48000.0, chunkSize, 0);
        for (int index = 0; index < 3; ++index)
        {
            juce::AudioBuffer<float> chunk (channels, chunkSize);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < chunkSize; ++i)
                    chunk.setSample (ch, i, (random.nextFloat() - 0.5f) * (float)(ch + 1) * 0.3f);
            const juce::AudioBuffer<float> original (chunk);
            analyser.measureChunk (chunk, 0.02f, stereo, c.mono, nullptr);

            for (int ch = 0; ch < channels; ++ch)
            {
                const int source = stereo && c.mono && ch == 1 ? 0 : ch;
                double sum = 0.0;
                for (int i = 0; i < chunkSize; ++i)
                    sum += original.getSample (source, i) * original.getSample (source, i);
                EXPECT_EQ (analyser.getRmsLevels()[ch], (float)std::sqrt (sum / chunkSize)) << "channel " << ch;
                EXPECT_EQ (analyser.getRmsLevels()[ch], original.getRMSLevel (source, 0, chunkSize)) << "channel " << ch;
            }

            if (stereo)
            {
                float lr = 0.0f, ll = 0.0f, rr = 0.0f;
                for (int i = 0; i < chunkSize; ++i)
                {
                    const float l = original.getSample (0, i), r = original.getSample (1, i);
                    lr += l * r;
                    ll += l * l;
                    rr += r * r;
                }
                EXPECT_EQ (analyser.getChunkPhaseCorrelation(), c.mono ? 1.0f : lr / std::sqrt (ll * rr));
            }
        }
    }
}
