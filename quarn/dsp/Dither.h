#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

namespace quarn::dsp
{
/** Converts double samples to float per channel, adding the noise-shaped error of a virtual
    quantisation to a chosen word length with triangular (TPDF) dither from the difference of
    successive random numbers. Every channel has its own random and error state, so converting
    one channel never changes the results of another. The returned value is the shaped input itself.

    Threads: initialise on the preparing thread; dither on the owner's audio thread only.
*/
class Dither
{
public:
    /** An uninitialised converter: call initialise before dither. */
    Dither() = default;

    /** Sizes and resets the state of every channel for the word length bitDepth and the error-feedback coefficient noiseShaping. */
    void initialise (int numberOfChannels, int bitDepth, double noiseShaping);

    /** One conversion of a sample of channel; a channel outside the initialised range is only rounded. Audio thread. */
    float dither (int channel, double sample) noexcept
    {
        if (channel < 0 || channel >= numberOfChannels)
            return (float)sample;

        const auto c = (size_t)channel;
        randomPrevious[c] = randomCurrent[c];
        randomCurrent[c] = nextRandom (c);

        const double e1 = errorHistory1[c];
        const double e2 = errorHistory2[c];
        const double s = sample + noiseShaping * (2.0 * e1 - e2);
        const double v = (randomCurrent[c] - randomPrevious[c]) * ditherAmplitude + (s + dcOffset);

        // The integer part of v in steps, truncated towards zero, one lower for negative values.
        const double scaled = v * wordLengthScale;
        double q = std::abs (scaled) < 9.0e18 ? (double)(long long)scaled : std::trunc (scaled);
        if (v < 0.0)
            q -= 1.0;

        // A NaN or infinity passes through as it is, but it does not enter the error history: fed
        // back from there it would make every later sample of the channel non-finite.
        const double error = s - q * step;
        errorHistory2[c] = e1;
        errorHistory1[c] = std::isfinite (error) ? error : 0.0;
        return (float)s;
    }

    /** Channels initialised, −1 before initialise. */
    int getNumberOfChannels() const noexcept { return numberOfChannels; }
    /** The error-feedback coefficient. */
    double getNoiseShaping() const noexcept { return noiseShaping; }

private:
    /** Uniform integers 0 … 32767 from the channel's own generator. */
    int nextRandom (size_t channel) noexcept { return generators[channel].nextInt (32768); }

    std::vector<int> randomCurrent;
    std::vector<int> randomPrevious;
    std::vector<double> errorHistory1;
    std::vector<double> errorHistory2;
    int numberOfChannels = -1;
    double dcOffset = 0.0;
    double ditherAmplitude = 0.0;
    double noiseShaping = 0.0;
    double wordLengthScale = 1.0;
    double step = 1.0;
    std::vector<juce::Random> generators;
};
} // namespace quarn::dsp
