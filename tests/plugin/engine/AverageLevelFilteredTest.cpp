#include <gtest/gtest.h>
#include "plugin/engine/AverageLevelFiltered.h"
#include "plugin/engine/LevelBallistics.h"
#include "quarn/dsp/ChannelWeights.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

using namespace orvane;
using quarn::dsp::ChannelWeights;

namespace
{
constexpr int chunk = 1024;
const float floorDb = LevelBallistics::getMeterMinimumDecibel();

// Feeds `chunks` chunks of a sine of the given frequency and peak to the listed channels (others silent).
void feedSine (AverageLevelFiltered& meter, int channels, std::vector<int> active, double rate, double frequency, double peak, int chunks = 20)
{
    juce::AudioBuffer<float> buffer (channels, chunk);
    for (int k = 0; k < chunks; ++k)
    {
        buffer.clear();
        for (int c : active)
            for (int i = 0; i < chunk; ++i)
                buffer.setSample (c, i, (float)(peak * std::sin (2.0 * M_PI * frequency * (k * chunk + i) / rate)));
        meter.copyFromBuffer (buffer, chunk);
    }
}
} // namespace

TEST (AverageLevelFiltered, RmsOfASineReadsItsPeakLevel)
{
    // 16 whole cycles per chunk, so the chunk's RMS is exactly the sine's peak / √2.
    for (double rate : {44100.0, 48000.0, 96000.0, 192000.0})
        for (double peak : {1.0, 0.1})
        {
            AverageLevelFiltered meter (2, rate, chunk, 0);
            feedSine (meter, 2, {0}, rate, rate * 16.0 / chunk, peak, 6);
            EXPECT_NEAR (meter.getLevel (0), 20.0 * std::log10 (peak), 0.02) << rate;
            EXPECT_EQ (meter.getLevel (1), floorDb); // silence: the floor, never −inf
            EXPECT_EQ (meter.getLevel (2), 0.0f);
        }
}

TEST (AverageLevelFiltered, ItuLoudnessOfAOneKilohertzSineFollowsTheChannelWeights)
{
    // Mean square of a −20 dBFS sine: 0.01 / 2 → −23.01 dB; K-weighting adds ≈ +0.70 dB at 1 kHz and the
    // standard subtracts 0.691 dB: −23.0 on one front channel, +3.01 dB for two, +1.49 dB (× 1.41) for a surround.
    const double oneChannel = 10.0 * std::log10 (0.005) + 0.70 - 0.691;
    struct Case
    {
        std::vector<int> channels;
        double expected;
    };
    const Case cases[] = {{{0}, oneChannel}, {{0, 1}, oneChannel + 10.0 * std::log10 (2.0)}, {{4}, oneChannel + 10.0 * std::log10 (1.41)}};
    for (const auto& c : cases)
    {
        AverageLevelFiltered meter (6, 48000.0, chunk, 1);
        feedSine (meter, 6, c.channels, 48000.0, 1000.0, 0.1);
        for (int channel = 0; channel < 6; ++channel)
            EXPECT_NEAR (meter.getLevel (channel), c.expected, 0.05) << channel;
    }
    EXPECT_NEAR (oneChannel, -23.0, 0.01);

    AverageLevelFiltered lfe (6, 48000.0, chunk, 1);
    feedSine (lfe, 6, {3}, 48000.0, 1000.0, 0.1);
    EXPECT_EQ (lfe.getLevel (0), floorDb);
}

TEST (AverageLevelFiltered, KWeightingCoefficientsAt48Kilohertz)
{
    AverageLevelFiltered meter (1, 48000.0, chunk, 1);
    const auto& b1 = meter.getPreFilterB();
    const auto& a1 = meter.getPreFilterA();
    const auto& b2 = meter.getWeightingB();
    const auto& a2 = meter.getWeightingA();
    // ITU-R BS.1770 publishes these coefficients for 48 kHz; the design from the analogue prototype with
    // Vb = √Vh lands within 3e-5 of them (b0 ≈ 1.535151, b2 ≈ 1.198367: under 0.001 dB of gain anywhere).
    EXPECT_NEAR (b1[0], 1.53512485958697, 3e-5);
    EXPECT_NEAR (b1[1], -2.69169618940638, 1e-5);
    EXPECT_NEAR (b1[2], 1.19839281085285, 3e-5);
    EXPECT_NEAR (b1[0], 1.535151, 1e-6);
    EXPECT_NEAR (b1[2], 1.198367, 1e-6);
    EXPECT_NEAR (a1[0], -1.0, 0);
    EXPECT_NEAR (a1[1], 1.69065929318241, 1e-5);
    EXPECT_NEAR (a1[2], -0.73248077421585, 1e-5);
    EXPECT_EQ (b2[0], 1.0);
    EXPECT_EQ (b2[1], -2.0);
    EXPECT_EQ (b2[2], 1.0);
    EXPECT_NEAR (a2[1], 1.99004745483398, 1e-5);
    EXPECT_NEAR (a2[2], -0.99007225036621, 1e-5);
    EXPECT_EQ (meter.peakToAverageCorrection, 0.0f);
}

TEST (AverageLevelFiltered, KWeightingIsTheMetersOwnShelfDesignBitForBit)
{
    // The meter's documented design, written out: stage 1 with K = tan (5284.078578647628 / fs),
    // Vh = 1.584864701130855, Vb = √Vh, Q = 0.7071752369554196; stage 2 with K = tan (119.8061151453059 / fs),
    // Q = 0.5003270373238773, numerator 1, −2, 1; denominators stored negated. The shared design must
    // give exactly these, so that no reading of the meter moves.
    for (double rate : {44100.0, 48000.0, 88200.0, 96000.0, 192000.0})
    {
        AverageLevelFiltered meter (1, rate, chunk, 1);
        {
            const double K = std::tan (5284.078578647628 / rate), Vh = 1.584864701130855, Vb = std::sqrt (Vh), Q = 0.7071752369554196;
            const double a0 = 1.0 + K / Q + K * K;
            const std::array<double, 3> b{(Vh + Vb * K / Q + K * K) / a0, 2.0 * (K * K - Vh) / a0, (Vh - Vb * K / Q + K * K) / a0};
            const std::array<double, 3> a{-1.0, -2.0 * (K * K - 1.0) / a0, -(1.0 - K / Q + K * K) / a0};
            EXPECT_EQ (meter.getPreFilterB(), b) << rate;
            EXPECT_EQ (meter.getPreFilterA(), a) << rate;
        }
        {
            const double K = std::tan (119.8061151453059 / rate), Q = 0.5003270373238773;
            const double a0 = 1.0 + K / Q + K * K;
            const std::array<double, 3> a{-1.0, -2.0 * (K * K - 1.0) / a0, -(1.0 - K / Q + K * K) / a0};
            EXPECT_EQ (meter.getWeightingB(), (std::array<double, 3>{1.0, -2.0, 1.0})) << rate;
            EXPECT_EQ (meter.getWeightingA(), a) << rate;
        }
    }
}

TEST (AverageLevelFiltered, AnyNonZeroAlgorithmSelectsItuAndTheSameValueChangesNothing)
{
    AverageLevelFiltered meter (1, 48000.0, chunk, 0);
    EXPECT_EQ (meter.getAlgorithm(), 0);
    EXPECT_FLOAT_EQ (meter.peakToAverageCorrection, 3.0103f);
    for (int value : {2, 7, -1})
    {
        meter.setAlgorithm (0);
        meter.setAlgorithm (value);
        EXPECT_EQ (meter.getAlgorithm(), 1) << value;
        EXPECT_EQ (meter.peakToAverageCorrection, 0.0f);
    }

    // Re-setting the stored value keeps the filter state: the next chunk continues the signal seamlessly.
    AverageLevelFiltered same (1, 48000.0, chunk, 0), untouched (1, 48000.0, chunk, 0);
    feedSine (same, 1, {0}, 48000.0, 440.0, 0.5, 3);
    feedSine (untouched, 1, {0}, 48000.0, 440.0, 0.5, 3);
    same.setAlgorithm (0);
    feedSine (same, 1, {0}, 48000.0, 440.0, 0.5, 1);
    feedSine (untouched, 1, {0}, 48000.0, 440.0, 0.5, 1);
    EXPECT_EQ (same.getLevel (0), untouched.getLevel (0));
}

TEST (AverageLevelFiltered, ResetReadsTheFloorUntilTheNextChunk)
{
    for (int algorithm : {0, 1})
    {
        AverageLevelFiltered meter (2, 44100.0, chunk, algorithm);
        feedSine (meter, 2, {0, 1}, 44100.0, 1000.0, 0.5, 3);
        EXPECT_GT (meter.getLevel (0), -20.0f);
        meter.reset();
        EXPECT_EQ (meter.getLevel (0), floorDb);
        EXPECT_EQ (meter.getLevel (1), floorDb);
    }
}

namespace
{
// The loudness of a chunk computed plainly, sample by sample: both K-weighting stages with the
// per-sample dither of each channel, then the 21 kHz low-pass and the weighted sum.
struct ReferenceLoudness
{
    ReferenceLoudness (const AverageLevelFiltered& meter, int channels, double rate) :
        numberOfChannels (channels),
        lowPass (channels, chunk),
        history ((size_t)(channels * 8), 0.0f),
        stages{{meter.getPreFilterB(), meter.getPreFilterA()}, {meter.getWeightingB(), meter.getWeightingA()}}
    {
        dither.initialise (channels, 24, 0.5);
        lowPass.enablePairs();
        lowPass.designLowPassKernel (21000.0 / rate);
    }

    struct Box : quarn::dsp::FIRFilterBox
    {
        using FIRFilterBox::FIRFilterBox;
        juce::AudioBuffer<float>& buffer() { return sampleBuffer; }
        void enablePairs() { planPairedTransforms(); }
    };

    float measure (const juce::AudioBuffer<float>& input)
    {
        std::vector<int> counted;
        for (int c = 0; c < numberOfChannels; ++c)
            if (ChannelWeights::weightForChannelCount (c, numberOfChannels) != 0.0)
                counted.push_back (c);

        for (int c : counted)
        {
            float* y = lowPass.buffer().getWritePointer (c);
            std::copy (input.getReadPointer (c), input.getReadPointer (c) + chunk, y);
            for (int stage = 0; stage < 2; ++stage)
            {
                const auto& b = stages[stage].first;
                const auto& a = stages[stage].second;
                float* h = history.data() + (size_t)(c * 8 + stage * 4); // x2, x1, y2, y1
                double x1 = h[1], x2 = h[0], y1 = h[3], y2 = h[2];
                for (int n = 0; n < chunk; ++n)
                {
                    const double x = y[n];
                    const double s = b[0] * x + b[1] * x1 + b[2] * x2 + a[1] * y1 + a[2] * y2;
                    const float out = dither.dither (c, s);
                    y[n] = std::abs (out) < 1e-20 ? 0.0f : out;
                    x2 = x1;
                    x1 = x;
                    y2 = y1;
                    y1 = s;
                }
                const float next[] = {(float)x2, (float)x1, (float)y2, (float)y1};
                const bool finite = std::all_of (next, next + 4, [] (float v)
                                                 { return std::isfinite (v); });
                for (int k = 0; k < 4; ++k)
                    h[k] = finite ? next[k] : 0.0f;
            }
        }

        // The low-pass filters the counted channels two at a time, like the meter's.
        for (size_t i = 0; i + 1 < counted.size(); i += 2)
            lowPass.convolvePairWithKernel (counted[i], counted[i + 1], 1.0f);
        if (counted.size() % 2 != 0)
            lowPass.convolveWithKernel (counted.back(), 1.0f);

        float weighted = 0.0f;
        for (int c : counted)
        {
            const float* y = lowPass.buffer().getReadPointer (c);
            float sum = 0.0f;
            for (int n = 0; n < chunk; ++n)
                sum += y[n] * y[n];
            weighted += (float)ChannelWeights::weightForChannelCount (c, numberOfChannels) * (sum / (float)chunk);
        }
        return juce::jmax (floorDb, 10.0f * std::log10 (weighted) - 0.691f);
    }

    int numberOfChannels;
    Box lowPass;
    quarn::dsp::Dither dither;
    std::vector<float> history;
    std::pair<std::array<double, 3>, std::array<double, 3>> stages[2];
};
} // namespace

TEST (AverageLevelFiltered, ItuLevelsEqualThoseOfThePlainSampleBySampleComputation)
{
    // Noise, a channel that falls silent, a NaN and a burst far beyond full scale: the meter's
    // readings are bit for bit those of the plain computation.
    for (int channels : {1, 2, 6})
    {
        AverageLevelFiltered meter (channels, 48000.0, chunk, 1);
        ReferenceLoudness reference (meter, channels, 48000.0);
        juce::Random random (3);
        juce::AudioBuffer<float> buffer (channels, chunk);
        for (int k = 0; k < 40; ++k)
        {
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < chunk; ++i)
                {
                    float x = (c == 1 && k > 10) ? 0.0f : 0.3f * (random.nextFloat() - 0.5f);
                    if (k == 20 && i == 100)
                        x = c == 0 ? std::nanf ("") : 3.0e7f;
                    buffer.setSample (c, i, x);
                }
            meter.copyFromBuffer (buffer, chunk);
            const float expected = reference.measure (buffer);
            for (int c = 0; c < channels; ++c)
                ASSERT_EQ (meter.getLevel (c), expected) << channels << " channels, chunk " << k;
        }
    }
}
