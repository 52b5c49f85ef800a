/*
 * Computes both K-weighting biquads in the constructor by the bilinear transform, each from its
 * corner frequency, Q and the sample rate, with coefficients divided by a0.
 */
#include "quarn/dsp/KWeightingDesign.h"

#include <cmath>

namespace quarn::dsp
{
namespace
{
// The analogue prototypes behind BS.1770's 48 kHz table.
constexpr double shelfFrequencyHz = 1681.974450955533;
constexpr double shelfGain = 1.584864701130855; // Vh, +3.9998 dB
constexpr double shelfQ = 0.7071752369554196;
constexpr double tableShelfBandExponent = 0.4996667741545416; // Vb = Vh^this reproduces the table
constexpr double highPassFrequencyHz = 38.13547087602444;
constexpr double highPassQ = 0.5003270373238773;
constexpr double pi = 3.14159265358979323846;
} // namespace

KWeightingDesign::KWeightingDesign (double sampleRate, Shelf shelf) noexcept
{
    {
        // The tangent prewarps the corner so that it lands on its analogue frequency; at 48 kHz K
        // is about 0.1105. The rate must exceed twice the corner frequency.
        const double K = std::tan (pi * shelfFrequencyHz / sampleRate);
        const double Vh = shelfGain;
        const double Vb = shelf == Shelf::kSystemMeter ? std::sqrt (Vh) : std::pow (Vh, tableShelfBandExponent);
        const double a0 = 1.0 + K / shelfQ + K * K;
        // Gain is 1 at DC and Vh at Nyquist; Vb shapes only the transition.
        preFilter = {(Vh + Vb * K / shelfQ + K * K) / a0,
                     2.0 * (K * K - Vh) / a0,
                     (Vh - Vb * K / shelfQ + K * K) / a0,
                     2.0 * (K * K - 1.0) / a0,
                     (1.0 - K / shelfQ + K * K) / a0};
    }
    {
        const double K = std::tan (pi * highPassFrequencyHz / sampleRate);
        const double a0 = 1.0 + K / highPassQ + K * K;
        // The numerator stays undivided, leaving a passband gain of a0, about 1.005 at 48 kHz.
        highPass = {1.0, -2.0, 1.0, 2.0 * (K * K - 1.0) / a0, (1.0 - K / highPassQ + K * K) / a0};
    }
}
} // namespace quarn::dsp
