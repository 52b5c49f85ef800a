#include "quarn/dsp/Dither.h"

#include <cmath>

namespace quarn::dsp
{
void Dither::initialise (int channels, int bitDepth, double shaping)
{
    numberOfChannels = juce::jmax (channels, 0);
    const auto size = (size_t) numberOfChannels;
    randomCurrent.assign (size, 0);
    randomPrevious.assign (size, 0);
    errorHistory1.assign (size, 0.0);
    errorHistory2.assign (size, 0.0);
    generators.clear();
    for (size_t c = 0; c < size; ++c)
        generators.emplace_back ((juce::int64) c + 1);

    noiseShaping = shaping;
    wordLengthScale = std::pow (2.0, bitDepth - 1);
    step = 1.0 / wordLengthScale;
    ditherAmplitude = step / 32767.0;
    dcOffset = step * 0.5;
}

float Dither::dither (int channel, double x) noexcept
{
    if (channel < 0 || channel >= numberOfChannels)
        return (float) x;

    const auto c = (size_t) channel;
    randomPrevious[c] = randomCurrent[c];
    randomCurrent[c] = nextRandom (c);

    const double e1 = errorHistory1[c];
    const double e2 = errorHistory2[c];
    const double s = x + noiseShaping * (2.0 * e1 - e2);
    const double v = (randomCurrent[c] - randomPrevious[c]) * ditherAmplitude + (s + dcOffset);

    double q = std::trunc (v * wordLengthScale);
    if (v < 0.0)
        q -= 1.0;

    errorHistory2[c] = e1;
    errorHistory1[c] = s - q * step;
    return (float) s;
}
} // namespace quarn::dsp
