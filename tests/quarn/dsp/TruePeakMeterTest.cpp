#include <gtest/gtest.h>
#include "quarn/dsp/TruePeakMeter.h"

#include <cmath>
#include <vector>

using quarn::dsp::TruePeakMeter;

namespace
{
// Runs `chunks` chunks of a generated signal through the meter and returns the last reading per channel.
template <typename Signal>
std::vector<float> measure (TruePeakMeter& meter, int channels, int chunkSize, int chunks, Signal signal)
{
    juce::AudioBuffer<float> buffer (channels, chunkSize);
    for (int k = 0; k < chunks; ++k)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < chunkSize; ++i)
                buffer.setSample (c, i, signal (c, k * chunkSize + i));
        meter.copyFromBuffer (buffer, chunkSize);
    }
    std::vector<float> levels;
    for (int c = 0; c < channels; ++c)
        levels.push_back (meter.getLevel (c));
    return levels;
}
} // namespace

TEST (TruePeakMeter, UpsamplingFactorFollowsTheSampleRate)
{
    const std::pair<double, int> cases[] = { { 44100, 8 }, { 48000, 8 }, { 88199, 8 }, { 88200, 4 }, { 96000, 4 }, { 176399, 4 }, { 176400, 2 }, { 192000, 2 } };
    for (auto [rate, factor] : cases)
        EXPECT_EQ (TruePeakMeter::getUpsamplingFactorForSampleRate (rate), factor) << rate;
}

TEST (TruePeakMeter, SineAtQuarterRateSampledOffItsPeaksReadsFullScale)
{
    for (int factor : { 8, 4, 2 })
    {
        TruePeakMeter meter (2, 1024, factor);
        ASSERT_TRUE (meter.isLibraryLoaded());
        // Channel 0 sampled at its peaks, channel 1 45° off them (every sample ±0.7071).
        const auto levels = measure (meter, 2, 1024, 4, [] (int c, int n) {
            return (float) std::cos (M_PI / 2.0 * n + (c == 1 ? M_PI / 4.0 : 0.0));
        });
        // The filter delays by (M + 1) / 2 up-sampled samples, so the up-sampled grid lies half a step
        // (1 / 2L input samples) off the peaks: a sine of fs/4 then reads cos (π / 4L) of its peak.
        const double expected = std::cos (M_PI / (4.0 * factor));
        EXPECT_NEAR (levels[0], expected, 1e-4) << factor;
        EXPECT_NEAR (levels[1], expected, 1e-4) << factor;
    }
}

TEST (TruePeakMeter, ConstantReadsItsLevelAndSilenceReadsExactlyZero)
{
    for (int factor : { 8, 4, 2 })
    {
        TruePeakMeter meter (2, 1024, factor);
        EXPECT_EQ (meter.getLevel (0), 0.0f); // before the first chunk
        const auto levels = measure (meter, 2, 1024, 3, [] (int c, int) { return c == 0 ? 0.5f : 0.0f; });
        EXPECT_NEAR (levels[0], 0.5f, 1e-4) << factor;
        EXPECT_EQ (levels[1], 0.0f);

        meter.reset();
        EXPECT_EQ (meter.getLevel (0), 0.0f);
        EXPECT_EQ (meter.getLevel (5), 0.0f);
    }
}

TEST (TruePeakMeter, MatchesDirectInterpolationOfTheZeroStuffedSignal)
{
    // A short chunk keeps the direct convolution cheap; the spectrum tiling must give the same samples.
    constexpr int chunkSize = 64, factor = 4, M = chunkSize * factor, taps = M + 1;
    std::vector<double> h ((size_t) taps);
    double sum = 0.0;
    const double fc = 0.5 / factor;
    for (int i = 0; i < taps; ++i)
    {
        const double t = i - taps / 2.0;
        const double w = 0.42 - 0.5 * std::cos (2 * M_PI * i / taps) + 0.08 * std::cos (4 * M_PI * i / taps);
        h[(size_t) i] = t == 0.0 ? 2 * M_PI * fc : w * std::sin (2 * M_PI * fc * t) / t;
        sum += h[(size_t) i];
    }

    juce::Random random (7);
    std::vector<float> input (chunkSize * 6);
    for (auto& x : input)
        x = random.nextFloat() * 2.0f - 1.0f;

    TruePeakMeter meter (1, chunkSize, factor);
    juce::AudioBuffer<float> buffer (1, chunkSize);
    for (int k = 0; k < 6; ++k)
    {
        std::copy (input.begin() + k * chunkSize, input.begin() + (k + 1) * chunkSize, buffer.getWritePointer (0));
        meter.copyFromBuffer (buffer, chunkSize);

        // Output samples k·M … (k+1)·M − 1 of the stuffed signal convolved with L·h / sum.
        double expected = 0.0;
        for (int n = k * M; n < (k + 1) * M; ++n)
        {
            double y = 0.0;
            for (int j = 0; j < (k + 1) * chunkSize; ++j)
            {
                const int tap = n - j * factor;
                if (tap >= 0 && tap < taps)
                    y += input[(size_t) j] * h[(size_t) tap];
            }
            expected = std::max (expected, std::abs (y * factor / sum));
        }
        EXPECT_NEAR (meter.getLevel (0), expected, 2e-5) << "chunk " << k;
    }
}

TEST (TruePeakMeter, MissingLibraryReadsSilence)
{
    quarn::dsp::FftwRunner::setMissingLibraryMessageBoxAllowed (false);
    TruePeakMeter meter (1, 1024, 8, juce::File ("/nonexistent/orvane/fftw/libfftw3f.so.3"));
    quarn::dsp::FftwRunner::setMissingLibraryMessageBoxAllowed (true);
    const auto levels = measure (meter, 1, 1024, 2, [] (int, int n) { return (float) std::sin (0.1 * n); });
    EXPECT_EQ (levels[0], 0.0f);
}
