#include "quarn/dsp/KWeightingFilter.h"

#include <cmath>

namespace quarn::dsp
{
namespace
{
// The analogue prototypes behind BS.1770's 48 kHz table: a shelf of +4 dB above about 1.7 kHz and a
// second-order high-pass at about 38 Hz.
constexpr double shelfFrequencyHz = 1681.974450955533;
constexpr double shelfGainDb = 3.999843853973347;
constexpr double shelfQ = 0.7071752369554196;
constexpr double shelfBandExponent = 0.4996667741545416;
constexpr double highPassFrequencyHz = 38.13547087602444;
constexpr double highPassQ = 0.5003270373238773;
constexpr double pi = 3.14159265358979323846;

// Values this small are flushed to zero: a decaying filter would otherwise run into denormals.
constexpr double denormalLimit = 1.0e-30;
} // namespace

KWeightingFilter::KWeightingFilter (double sampleRate)
{
    {
        const double K = std::tan (pi * shelfFrequencyHz / sampleRate);
        const double Vh = std::pow (10.0, shelfGainDb / 20.0);
        const double Vb = std::pow (Vh, shelfBandExponent);
        const double a0 = 1.0 + K / shelfQ + K * K;
        preFilter = {(Vh + Vb * K / shelfQ + K * K) / a0,
                     2.0 * (K * K - Vh) / a0,
                     (Vh - Vb * K / shelfQ + K * K) / a0,
                     2.0 * (K * K - 1.0) / a0,
                     (1.0 - K / shelfQ + K * K) / a0};
    }
    {
        const double K = std::tan (pi * highPassFrequencyHz / sampleRate);
        const double a0 = 1.0 + K / highPassQ + K * K;
        highPass = {1.0, -2.0, 1.0, 2.0 * (K * K - 1.0) / a0, (1.0 - K / highPassQ + K * K) / a0};
    }
}

void KWeightingFilter::reset() noexcept
{
    pre1 = pre2 = high1 = high2 = 0.0;
}

double KWeightingFilter::processSumOfSquares (const float* input, int numberOfSamples) noexcept
{
    const Biquad p = preFilter, h = highPass;
    double s1 = pre1, s2 = pre2, t1 = high1, t2 = high2;
    double sum = 0.0;

    for (int n = 0; n < numberOfSamples; ++n)
    {
        const double x = input[n];
        const double y = p.b0 * x + s1;
        s1 = p.b1 * x - p.a1 * y + s2;
        s2 = p.b2 * x - p.a2 * y;
        const double z = y + t1; // h.b0 is 1
        t1 = h.b1 * y - h.a1 * z + t2;
        t2 = y - h.a2 * z; // h.b2 is 1
        sum += z * z;
    }

    const auto flush = [] (double v)
    { return std::abs (v) < denormalLimit ? 0.0 : v; };
    pre1 = flush (s1);
    pre2 = flush (s2);
    high1 = flush (t1);
    high2 = flush (t2);
    return sum;
}
} // namespace quarn::dsp
