/*
 * Checks the overflow decision for single samples and the count over a run, which must equal the
 * number of samples judged as overflows one by one.
 */
#include <gtest/gtest.h>
#include "quarn/dsp/OverflowRule.h"

#include <cmath>
#include <limits>
#include <vector>

using quarn::dsp::OverflowRule;

TEST (OverflowRule, BeyondPointNineNineNineNineOrNotFiniteIsAnOverflow)
{
    const float inf = std::numeric_limits<float>::infinity();
    // The next float above the limit shows that the comparison is strict: 0.9999f itself passes,
    // this one counts, and likewise with the sign turned.
    const float justAbove = std::nextafter (0.9999f, 1.0f);
    const std::pair<float, bool> cases[] = {
        {0.0f, false},
        {0.5f, false},
        {0.9999f, false},
        {-0.9999f, false},
        {justAbove, true},
        {-justAbove, true},
        {1.0f, true},
        {-2.0f, true},
        {std::numeric_limits<float>::quiet_NaN(), true},
        {-std::numeric_limits<float>::quiet_NaN(), true},
        {inf, true},
        {-inf, true},
    };
    std::vector<float> samples;
    int expected = 0;
    for (const auto& [sample, overflows] : cases)
    {
        EXPECT_EQ (OverflowRule::isOverflow (sample), overflows) << sample;
        samples.push_back (sample);
        expected += overflows ? 1 : 0;
    }
    EXPECT_EQ (OverflowRule::countOverflows (samples.data(), (int)samples.size()), expected);
    EXPECT_EQ (OverflowRule::countOverflows (samples.data(), 0), 0);
}
