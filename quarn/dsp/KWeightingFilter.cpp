/*
 * Runs each sample through two biquads in series and sums the squares of the output. The four
 * state values carry over between calls, so a stream can arrive in pieces of any length.
 */
#include "quarn/dsp/KWeightingFilter.h"

#include <cmath>

namespace quarn::dsp
{
namespace
{
// Values this small are flushed to zero: a decaying filter would otherwise run into denormals.
constexpr double denormalLimit = 1.0e-30;
} // namespace

KWeightingFilter::KWeightingFilter (double sampleRate) :
    design (sampleRate, KWeightingDesign::Shelf::recommendationTable)
{
}

void KWeightingFilter::reset() noexcept
{
    pre1 = pre2 = high1 = high2 = 0.0;
}

double KWeightingFilter::processSumOfSquares (const float* input, int numberOfSamples) noexcept
{
    const Biquad p = design.getPreFilter(), h = design.getHighPass();
    double s1 = pre1, s2 = pre2, t1 = high1, t2 = high2;
    double sum = 0.0;

    for (int n = 0; n < numberOfSamples; ++n)
    {
        const double x = input[n];
        const double y = p.b0 * x + s1;
        // Takes the old s2, so it must run before s2 is overwritten; t1 and t2 need the same
        // order.
        s1 = p.b1 * x - p.a1 * y + s2;
        s2 = p.b2 * x - p.a2 * y;
        const double z = y + t1; // h.b0 is 1
        t1 = h.b1 * y - h.a1 * z + t2;
        t2 = y - h.a2 * z; // h.b2 is 1
        sum += z * z;
    }

    // A NaN compares false here and stays in the state until reset().
    const auto flush = [] (double v)
    { return std::abs (v) < denormalLimit ? 0.0 : v; };
    pre1 = flush (s1);
    pre2 = flush (s2);
    high1 = flush (t1);
    high2 = flush (t2);
    return sum;
}
} // namespace quarn::dsp
