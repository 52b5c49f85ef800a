#include <gtest/gtest.h>
#include "quarn/dsp/KWeightingFilter.h"

#include <cmath>
#include <random>
#include <vector>

using quarn::dsp::KWeightingFilter;

TEST (KWeightingFilter, At48kHzGivesTheCoefficientsOfBS1770)
{
    const KWeightingFilter filter (48000.0);
    const auto& pre = filter.getPreFilter();
    EXPECT_NEAR (pre.b0, 1.53512485958697, 1e-9);
    EXPECT_NEAR (pre.b1, -2.69169618940638, 1e-9);
    EXPECT_NEAR (pre.b2, 1.19839281085285, 1e-9);
    EXPECT_NEAR (pre.a1, -1.69065929318241, 1e-9);
    EXPECT_NEAR (pre.a2, 0.73248077421585, 1e-9);
    const auto& high = filter.getHighPass();
    EXPECT_EQ (high.b0, 1.0);
    EXPECT_EQ (high.b1, -2.0);
    EXPECT_EQ (high.b2, 1.0);
    EXPECT_NEAR (high.a1, -1.99004745483398, 1e-9);
    EXPECT_NEAR (high.a2, 0.99007225036621, 1e-9);
}

TEST (KWeightingFilter, ResponseIsTheSameAtEveryRate)
{
    // The gain of a steady sine, from the mean square of the filtered signal: the shelf lifts 10 kHz
    // by about 4 dB, 1 kHz by about 0.69 dB (0.67 at 192 kHz), and the high-pass takes 20 Hz down by about 13 dB; the
    // design from the analogue prototypes keeps this at every rate.
    for (double rate : {44100.0, 48000.0, 96000.0, 192000.0})
    {
        for (auto [frequency, gainDb, tolerance] : {std::tuple{1000.0, 0.691, 0.03}, {10000.0, 4.0, 0.15}, {20.0, -13.0, 1.0}})
        {
            KWeightingFilter filter (rate);
            std::vector<float> sine ((size_t)rate * 2);
            for (size_t i = 0; i < sine.size(); ++i)
                sine[i] = (float)std::sin (2.0 * M_PI * frequency * (double)i / rate);
            filter.processSumOfSquares (sine.data(), (int)rate); // settles
            const double meanSquare = filter.processSumOfSquares (sine.data() + (size_t)rate, (int)rate) / rate;
            EXPECT_NEAR (10.0 * std::log10 (meanSquare / 0.5), gainDb, tolerance) << rate << " Hz, " << frequency << " Hz";
        }
    }
}

TEST (KWeightingFilter, ChannelsSideBySideSumAndEndAsEachAlone)
{
    // Every count of channels (one AVX or SSE2 pass, several, and the scalar rest) and lengths that
    // are no multiple of any vector width; each channel at its own rate (its own coefficients) and
    // with its own state from a first call. The sums and the state left must be bit for bit those
    // of the channel filtered alone.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
    const auto noise = [&] (int length)
    {
        std::vector<float> samples ((size_t)length);
        for (auto& s : samples)
            s = sample (random);
        return samples;
    };
    const double rates[] = {48000.0, 44100.0, 96000.0};
    for (int count = 1; count <= 7; ++count)
    {
        for (const int length : {1, 3, 1001})
        {
            std::vector<KWeightingFilter> alone, together;
            std::vector<std::vector<float>> first, second, third;
            for (int c = 0; c < count; ++c)
            {
                alone.emplace_back (rates[c % 3]);
                together.emplace_back (rates[c % 3]);
                first.push_back (noise (length));
                second.push_back (noise (length + 2));
                third.push_back (noise (5));
            }
            std::vector<KWeightingFilter*> filters;
            std::vector<const float*> inputs;
            std::vector<double> sums ((size_t)count);
            for (int c = 0; c < count; ++c)
                filters.push_back (&together[(size_t)c]);
            for (const auto* pass : {&first, &second})
            {
                inputs.clear();
                for (const auto& channel : *pass)
                    inputs.push_back (channel.data());
                const int samples = (int)(*pass)[0].size();
                KWeightingFilter::processSumsOfSquares (filters.data(), inputs.data(), count, samples, sums.data());
                for (int c = 0; c < count; ++c)
                    EXPECT_EQ (sums[(size_t)c], alone[(size_t)c].processSumOfSquares (inputs[(size_t)c], samples)) << count << " channels, " << length << " samples, channel " << c;
            }
            // The state each filter was left in, and a call run in two parts, the first not ending it
            // (its state is not flushed, its sum goes on): as the call alone.
            bool notEnding[7] = {}, ending[7] = {true, true, true, true, true, true, true};
            std::vector<double> parts ((size_t)count, 0.0);
            std::vector<const float*> thirdInputs;
            for (const auto& channel : third)
                thirdInputs.push_back (channel.data());
            KWeightingFilter::processPartsOfSumsOfSquares (filters.data(), thirdInputs.data(), count, 2, parts.data(), notEnding);
            for (auto& input : thirdInputs)
                input += 2;
            KWeightingFilter::processPartsOfSumsOfSquares (filters.data(), thirdInputs.data(), count, 3, parts.data(), ending);
            for (int c = 0; c < count; ++c)
            {
                EXPECT_EQ (parts[(size_t)c], alone[(size_t)c].processSumOfSquares (third[(size_t)c].data(), 5)) << count << " channels, channel " << c;
                EXPECT_EQ (together[(size_t)c].processSumOfSquares (first[(size_t)c].data(), 1), alone[(size_t)c].processSumOfSquares (first[(size_t)c].data(), 1)) << count << " channels, channel " << c;
            }
        }
    }
}
