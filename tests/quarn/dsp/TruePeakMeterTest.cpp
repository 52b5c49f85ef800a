#include <gtest/gtest.h>
#include "quarn/dsp/TruePeakMeter.h"
#include "quarn/dsp/InterpolationKernel.h"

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
    const std::pair<double, int> cases[] = {{44100, 8}, {48000, 8}, {88199, 8}, {88200, 4}, {96000, 4}, {176399, 4}, {176400, 2}, {192000, 2}};
    for (auto [rate, factor] : cases)
        EXPECT_EQ (TruePeakMeter::getUpsamplingFactorForSampleRate (rate), factor) << rate;
}

TEST (TruePeakMeter, SineAtQuarterRateSampledOffItsPeaksReadsFullScale)
{
    for (int factor : {8, 4, 2})
    {
        TruePeakMeter meter (2, 1024, factor);
        ASSERT_TRUE (meter.isLibraryLoaded());
        // Channel 0 sampled at its peaks, channel 1 45° off them (every sample ±0.7071).
        const auto levels = measure (meter, 2, 1024, 4, [] (int c, int n)
                                     { return (float)std::cos (M_PI / 2.0 * n + (c == 1 ? M_PI / 4.0 : 0.0)); });
        // The filter delays by (M + 1) / 2 up-sampled samples, so the up-sampled grid lies half a step
        // (1 / 2L input samples) off the peaks: a sine of fs/4 then reads cos (π / 4L) of its peak.
        const double expected = std::cos (M_PI / (4.0 * factor));
        EXPECT_NEAR (levels[0], expected, 1e-4) << factor;
        EXPECT_NEAR (levels[1], expected, 1e-4) << factor;
    }
}

TEST (TruePeakMeter, ConstantReadsItsLevelAndSilenceReadsExactlyZero)
{
    for (int factor : {8, 4, 2})
    {
        TruePeakMeter meter (2, 1024, factor);
        EXPECT_EQ (meter.getLevel (0), 0.0f); // before the first chunk
        const auto levels = measure (meter, 2, 1024, 3, [] (int c, int)
                                     { return c == 0 ? 0.5f : 0.0f; });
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
    const auto h = interpolationKernel (chunkSize, factor);

    juce::Random random (7);
    std::vector<float> input (chunkSize * 6);
    for (auto& x : input)
        x = random.nextFloat() * 2.0f - 1.0f;
    // Chunk 4 is silent: its reading comes from the previous chunk's tail alone.
    std::fill (input.begin() + 4 * chunkSize, input.begin() + 5 * chunkSize, 0.0f);

    TruePeakMeter meter (1, chunkSize, factor);
    juce::AudioBuffer<float> buffer (1, chunkSize);
    for (int k = 0; k < 6; ++k)
    {
        std::copy (input.begin() + k * chunkSize, input.begin() + (k + 1) * chunkSize, buffer.getWritePointer (0));
        meter.copyFromBuffer (buffer, chunkSize);

        // Output samples k·M … (k+1)·M − 1 of the stuffed signal convolved with the kernel.
        double expected = 0.0;
        for (int n = k * M; n < (k + 1) * M; ++n)
        {
            double y = 0.0;
            for (int j = 0; j < (k + 1) * chunkSize; ++j)
            {
                const int tap = n - j * factor;
                if (tap >= 0 && tap < taps)
                    y += input[(size_t)j] * h[(size_t)tap];
            }
            expected = std::max (expected, std::abs (y));
        }
        EXPECT_NEAR (meter.getLevel (0), expected, 2e-5) << "chunk " << k;
    }
}

TEST (TruePeakMeter, MissingLibraryReadsSilence)
{
    quarn::dsp::FftwRunner::setMissingLibraryMessageBoxAllowed (false);
    TruePeakMeter meter (1, 1024, 8, juce::File ("/nonexistent/orvane/fftw/libfftw3f.so.3"));
    quarn::dsp::FftwRunner::setMissingLibraryMessageBoxAllowed (true);
    const auto levels = measure (meter, 1, 1024, 2, [] (int, int n)
                                 { return (float)std::sin (0.1 * n); });
    EXPECT_EQ (levels[0], 0.0f);
}

TEST (TruePeakMeter, SweepNeverUnderReadsMoreThanTheGridOffsetAllows)
{
    // An ideal interpolator sampled on a grid of 1/L input samples, shifted by half a step by the
    // filter's delay, misses a sine's crest by at most 1/(2L) samples: it reads at least
    // cos (pi f / (L fs)) of the peak (−0.108 dB at 20 kHz / 44.1 kHz), and never more than the peak.
    // Each chunk's reading covers input times [1024 k − D, 1024 (k + 1) − D), D = (1024 L + 1) / 2L.
    constexpr int chunkSize = 1024, phases = 4;
    constexpr double amplitude = 0.5;
    for (double rate : {44100.0, 48000.0, 96000.0, 192000.0})
    {
        const int L = TruePeakMeter::getUpsamplingFactorForSampleRate (rate);
        TruePeakMeter meter (phases, chunkSize, L);
        const double delay = (chunkSize * L + 1.0) / (2.0 * L);

        std::vector<double> frequencies;
        for (double f = 25.0; f <= 20000.0; f *= std::pow (2.0, 1.0 / 3.0))
            frequencies.push_back (f);
        for (int d : {4, 5, 8, 10}) // whole-sample periods: the same crest offsets in every chunk
            for (int n = 1; 2 * n < d; ++n)
                if (rate * n / d <= 20000.0)
                    frequencies.push_back (rate * n / d);

        for (double f : frequencies)
        {
            meter.reset();
            const double w = 2.0 * M_PI * f / rate;
            const double lowest = std::cos (M_PI * f / (L * rate)) - 2e-4;
            juce::AudioBuffer<float> chunk (phases, chunkSize);
            for (int k = 0; k < 8; ++k)
            {
                for (int p = 0; p < phases; ++p)
                    for (int i = 0; i < chunkSize; ++i)
                        chunk.setSample (p, i, (float)(amplitude * std::sin (w * (k * chunkSize + i) + M_PI * p / phases)));
                meter.copyFromBuffer (chunk, chunkSize);
                if (k < 3)
                    continue;

                const double t0 = k * chunkSize - delay, t1 = (k + 1) * chunkSize - delay - 1.0 / L;
                for (int p = 0; p < phases; ++p)
                {
                    const double phi = M_PI * p / phases;
                    const double crest = std::ceil ((w * t0 + phi - M_PI / 2.0) / M_PI) * M_PI + M_PI / 2.0;
                    const double peak = (crest - phi) / w <= t1 ? amplitude
                                                                : amplitude * std::max (std::abs (std::sin (w * t0 + phi)), std::abs (std::sin (w * t1 + phi)));
                    const double ratio = meter.getLevel (p) / peak;
                    ASSERT_GE (ratio, lowest) << rate << " Hz, " << f << " Hz sine, phase " << p;
                    ASSERT_LE (ratio, 1.0 + 2e-4) << rate << " Hz, " << f << " Hz sine, phase " << p;
                }
            }
        }
    }
}
