#pragma once

#include <cmath>
#include <vector>

/** The kernel of an up-sampler by factor for chunks of chunkSize, worked out in double from its
    definition as the tests' reference: a Blackman-windowed sinc with cut-off 0.5 / factor,
    chunkSize · factor + 1 taps, times factor over the sum of the taps (unity gain at 0 Hz after the
    zero-stuffing, gain factor on the taps). */
inline std::vector<double> interpolationKernel (int chunkSize, int factor)
{
    const int taps = chunkSize * factor + 1;
    std::vector<double> h ((size_t)taps);
    double sum = 0.0;
    const double fc = 0.5 / factor;
    for (int i = 0; i < taps; ++i)
    {
        const double t = i - taps / 2.0;
        const double w = 0.42 - 0.5 * std::cos (2 * M_PI * i / taps) + 0.08 * std::cos (4 * M_PI * i / taps);
        h[(size_t)i] = t == 0.0 ? 2 * M_PI * fc : w * std::sin (2 * M_PI * fc * t) / t;
        sum += h[(size_t)i];
    }
    for (auto& tap : h)
        tap *= factor / sum;
    return h;
}
