/*
 * Resets the per-channel state and the scaling factors that the header's conversions use, and
 * sends a block of one channel through a single-lane ditherRun.
 */
#include "quarn/dsp/Dither.h"

#include <cmath>

namespace quarn::dsp
{
namespace
{
struct ArraySource
{
    const double* input;
    // The run takes samples in pairs; with one lane the second value is ignored.
    Dither::Pair next (int, int n) const noexcept { return Dither::Pair{input[n], 0.0}; }
};
} // namespace

void Dither::initialise (int channels, int bitDepth, double shaping)
{
    numberOfChannels = juce::jmax (channels, 0);
    const auto size = (size_t)numberOfChannels;
    randomCurrent.assign (size, 0);
    randomPrevious.assign (size, 0);
    errorHistory1.assign (size, 0.0);
    errorHistory2.assign (size, 0.0);
    generators.clear();
    for (size_t c = 0; c < size; ++c)
        generators.emplace_back (getSeedForChannel ((int)c));

    noiseShaping = shaping;
    wordLengthScale = std::pow (2.0, bitDepth - 1);
    step = 1.0 / wordLengthScale;
    // Differences of two random numbers span -32767 to 32767, so the dither stays within one step
    // either way.
    ditherAmplitude = step / 32767.0;
    dcOffset = step * 0.5;
}

void Dither::ditherBlock (int channel, const double* input, float* output, int count) noexcept
{
    if (channel < 0 || channel >= numberOfChannels)
    {
        for (int n = 0; n < count; ++n)
            output[n] = (float)input[n];
        return;
    }

    ArraySource source{input};
    float* const outputs[] = {output};
    ditherRun<1> (&channel, source, outputs, count);
}
} // namespace quarn::dsp
