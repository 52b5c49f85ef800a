#include "quarn/dsp/Dither.h"

#include <cmath>

namespace quarn::dsp
{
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
        generators.emplace_back ((juce::int64)c + 1);

    noiseShaping = shaping;
    wordLengthScale = std::pow (2.0, bitDepth - 1);
    step = 1.0 / wordLengthScale;
    ditherAmplitude = step / 32767.0;
    dcOffset = step * 0.5;
}

} // namespace quarn::dsp
