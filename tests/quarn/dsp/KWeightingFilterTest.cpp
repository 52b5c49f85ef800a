#include <gtest/gtest.h>
#include "quarn/dsp/KWeightingFilter.h"

#include <cmath>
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
