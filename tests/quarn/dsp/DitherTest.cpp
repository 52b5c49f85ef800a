#include <gtest/gtest.h>
#include "quarn/dsp/Dither.h"

#include <cmath>

TEST (Dither, FreshStateReturnsTheSampleRoundedToFloat)
{
    quarn::dsp::Dither dither;
    dither.initialise (2, 24, 0.5);
    const double x = 0.123456789012345;
    EXPECT_EQ (dither.dither (0, x), (float)x);
    EXPECT_EQ (dither.dither (1, -x), (float)-x);
}

TEST (Dither, ShapedErrorStaysWithinItsBoundAndChannelsAreIndependent)
{
    quarn::dsp::Dither dither, reference;
    dither.initialise (2, 24, 0.5);
    reference.initialise (2, 24, 0.5);
    const double bound = 2.25 * std::pow (2.0, -23);

    for (int n = 0; n < 20000; ++n)
    {
        const double x = 0.7 * std::sin (0.01 * n) + 1e-9 * n;
        const float y = dither.dither (0, x);
        // The shaped input s differs from x by at most 2.25 steps; the result is s rounded to float.
        ASSERT_LE (std::abs ((double)y - x), bound + std::abs (x) * 6e-8) << n;
    }

    // Channel 1 has seen nothing yet: its conversions match those of an instance that only ever converted channel 1.
    for (int n = 0; n < 1000; ++n)
    {
        const double x = 0.5 * std::cos (0.03 * n);
        ASSERT_EQ (dither.dither (1, x), reference.dither (1, x)) << n;
        dither.dither (0, -x);
    }
}
