#include <gtest/gtest.h>
#include "quarn/dsp/Dither.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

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

namespace
{
// The conversion written out from its definition, fed the random numbers of the channel's generator.
struct ReferenceDither
{
    explicit ReferenceDither (int channel) :
        random (quarn::dsp::Dither::getSeedForChannel (channel)) {}

    float convert (double x)
    {
        const double scale = 8388608.0, step = 1.0 / scale;
        previous = current;
        current = random.next();
        const double s = x + 0.5 * (2.0 * e1 - e2);
        const double v = (current - previous) * (step / 32767.0) + (s + step * 0.5);
        double q = std::trunc (v * scale);
        if (v < 0.0)
            q -= 1.0;
        e2 = e1;
        e1 = std::isfinite (s - q * step) ? s - q * step : 0.0;
        return (float)s;
    }

    quarn::dsp::Dither::Random random;
    int current = 0, previous = 0;
    double e1 = 0.0, e2 = 0.0;
};

bool sameFloat (float a, float b)
{
    return (std::isnan (a) && std::isnan (b)) || std::memcmp (&a, &b, sizeof (float)) == 0;
}

struct TwoArrays
{
    const double* input[2];
    quarn::dsp::Dither::Pair next (int, int n) const noexcept { return quarn::dsp::Dither::Pair{input[0][n], input[1][n]}; }
};
} // namespace

TEST (Dither, BlockRunsGiveTheFormulasResultsBitForBit)
{
    const double step = 1.0 / 8388608.0;
    struct Case
    {
        const char* name;
        std::function<double (int)> signal;
    };
    // Silence and values on the step grid put the dithered value exactly on step boundaries, where
    // the fast path's guess can miss and the run must be repeated exactly.
    const Case cases[] = {
        {"sine", [] (int n)
         { return 0.9 * std::sin (0.0123 * n); }},
        {"negative", [] (int n)
         { return -0.25 - 1e-6 * (n % 97); }},
        {"silence", [] (int)
         { return 0.0; }},
        {"step grid", [step] (int n)
         { return step * ((n % 41) - 20); }},
        {"half steps", [step] (int n)
         { return step * (0.5 * (n % 9) - 2.0); }},
        {"tiny", [] (int n)
         { return 1e-30 * ((n % 5) - 2); }},
        {"beyond the fast range", [] (int n)
         { return n % 3 == 0 ? 1.0e9 : -3.0e8; }},
        {"non-finite now and then", [] (int n)
         { return n % 1000 == 17 ? std::nan ("") : n % 1500 == 3 ? -INFINITY
                                                                 : 0.3 * std::cos (0.01 * n); }},
    };

    for (const auto& c : cases)
    {
        quarn::dsp::Dither dither;
        dither.initialise (3, 24, 0.5);
        ReferenceDither reference (2);
        const int total = 200000;
        std::vector<double> input (total);
        std::vector<float> output (total);
        for (int n = 0; n < total; ++n)
            input[n] = c.signal (n);

        // Runs of several lengths, with single conversions in between: the state carries across both.
        // The outputs are floats and hide most differences in the double error history, so that
        // is compared as well, after every run.
        for (int n = 0; n < total;)
        {
            const int length = juce::jmin (total - n, (n / 7) % 3 == 0 ? 1024 : (n % 13) + 1);
            if (length == 1)
                output[n] = dither.dither (2, input[n]);
            else
                dither.ditherBlock (2, input.data() + n, output.data() + n, length);
            for (int i = n; i < n + length; ++i)
                ASSERT_TRUE (sameFloat (output[i], reference.convert (input[i]))) << c.name << " at " << i;
            const double error = dither.getLastError (2);
            ASSERT_EQ (std::memcmp (&error, &reference.e1, sizeof (double)), 0) << c.name << " after " << n + length;
            n += length;
        }
    }
}

TEST (Dither, RunsOfSeveralChannelsKeepEachChannelsOwnSequence)
{
    quarn::dsp::Dither dither;
    dither.initialise (2, 24, 0.5);
    ReferenceDither reference0 (0), reference1 (1);
    const int length = 1024;
    std::vector<double> a (length), b (length);
    std::vector<float> outA (length), outB (length);
    for (int block = 0; block < 50; ++block)
    {
        for (int n = 0; n < length; ++n)
        {
            a[n] = 0.5 * std::sin (0.02 * (block * length + n));
            b[n] = block % 5 == 0 ? 0.0 : -0.7 * std::cos (0.005 * (block * length + n));
        }
        // Lanes in the order 1, 0: each lane follows its channel's state, not its position.
        const int channels[] = {1, 0};
        TwoArrays source{{b.data(), a.data()}};
        float* const outputs[] = {outB.data(), outA.data()};
        dither.ditherRun<2> (channels, source, outputs, length);
        for (int n = 0; n < length; ++n)
        {
            ASSERT_TRUE (sameFloat (outA[n], reference0.convert (a[n]))) << block << " " << n;
            ASSERT_TRUE (sameFloat (outB[n], reference1.convert (b[n]))) << block << " " << n;
        }
        ASSERT_EQ (dither.getLastError (0), reference0.e1) << block;
        ASSERT_EQ (dither.getLastError (1), reference1.e1) << block;
    }
}
