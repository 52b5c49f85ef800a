#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quarn::dsp
{
/** Converts double samples to float per channel, adding the noise-shaped error of a virtual
    quantisation to a chosen word length with triangular (TPDF) dither from the difference of
    successive random numbers. Every channel has its own random and error state, so converting
    one channel never changes the results of another. The returned value is the shaped input itself.

    Besides the per-sample dither, ditherRun converts a run of samples of up to maxRunLanes channels
    side by side with the same results, much faster (see ditherRun).

    Threads: initialise on the preparing thread; dither and the runs on the owner's audio thread only.
*/
class Dither
{
public:
    /** The random source: uniform integers 0 … 32767 from a linear congruential generator. */
    struct Random
    {
        Random() = default;
        /** A generator with the given seed. */
        explicit Random (uint32_t seed) noexcept :
            state (seed) {}
        /** The next number, 0 … 32767. */
        int next() noexcept
        {
            state = state * 1103515245u + 12345u;
            return (int)((state >> 16) & 0x7fffu);
        }
        uint32_t state = 1;
    };

    /** The seed of channel's generator after initialise. */
    static uint32_t getSeedForChannel (int channel) noexcept { return (uint32_t)channel + 1u; }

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
        randomCurrent[c] = generators[c].next();
        return (float)convert (sample, randomCurrent[c] - randomPrevious[c], errorHistory1[c], errorHistory2[c]);
    }

    /** Converts count samples of channel from input to output, exactly as count calls of dither would. Audio thread. */
    void ditherBlock (int channel, const double* input, float* output, int count) noexcept;

    /** The most channels one run converts side by side. */
    static constexpr int maxRunLanes = 4;

    /** Converts count samples of each of the given channels (lanes of them, each initialised),
        exactly as calls of dither in the order of the samples would. The samples come from
        source.next (lane, n), called once for every sample in order, n = 0 … count − 1; the
        conversions of lane go to output[lane][n]. The source is copied before the run and may be
        restored to that copy and read once more. Audio thread.

        The chain from one conversion to the next is kept short: the run works in units of one
        quantisation step (scaling by the power of two 2^(bitDepth − 1) is exact), guesses the
        quantised value by rounding the shaped sample with all but the newest error term added in
        advance, and checks every guess against the exact formula off that chain. In the rare run
        where a guess is wrong (the dithered value within a rounding of a step boundary), and for
        samples beyond the fast path's range (non-finite, or beyond 2^25 times full scale), the
        run is repeated from its start by the exact per-sample formula. (Exact for samples in the
        normal range of doubles or zero; filter outputs of float samples never come near the
        subnormal range, where a scaling by a power of two could round.) */
    template <int lanes, typename Source>
    void ditherRun (const int* channels, Source& source, float* const* output, int count) noexcept;

    /** Channels initialised, −1 before initialise. */
    int getNumberOfChannels() const noexcept { return numberOfChannels; }
    /** The error-feedback coefficient. */
    double getNoiseShaping() const noexcept { return noiseShaping; }

private:
    /** The formula of one conversion: the shaped sample, the errors e1 (newest) and e2 updated. */
    double convert (double sample, int randomDifference, double& e1, double& e2) const noexcept
    {
        const double s = sample + noiseShaping * (2.0 * e1 - e2);
        const double v = randomDifference * ditherAmplitude + (s + dcOffset);

        // The integer part of v in steps, truncated towards zero, one lower for negative values.
        double q = truncate (v * wordLengthScale);
        if (v < 0.0)
            q -= 1.0;

        // A NaN or infinity passes through as it is, but it does not enter the error history: fed
        // back from there it would make every later sample of the channel non-finite.
        const double error = s - q * step;
        e2 = e1;
        e1 = std::isfinite (error) ? error : 0.0;
        return s;
    }

    /** x truncated towards zero, for any double. */
    static double truncate (double x) noexcept
    {
        return std::abs (x) < 9.0e18 ? (double)(long long)x : std::trunc (x);
    }

    /** The quantised value of v in steps, for |v| < 2^62 and v not −0: v truncated towards zero,
        one lower for negative v, by a single conversion and integer arithmetic (no branch). */
    static double quantiseSmall (double v) noexcept
    {
        long long bits;
        std::memcpy (&bits, &v, sizeof (bits));
#if defined(__SSE2__) && defined(__x86_64__)
        const long long truncated = _mm_cvttsd_si64 (_mm_set_sd (v));
#else
        const long long truncated = (long long)v;
#endif
        return (double)(truncated + (bits >> 63));
    }

    template <int lanes, typename Source>
    bool ditherRunFast (const int* channels, Source& source, float* const* output, int count) noexcept;
    template <int lanes, typename Source>
    void ditherRunExact (const int* channels, Source& source, float* const* output, int count) noexcept;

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
    std::vector<Random> generators;
};

//==============================================================================
template <int lanes, typename Source>
void Dither::ditherRun (const int* channels, Source& source, float* const* output, int count) noexcept
{
    static_assert (lanes >= 1 && lanes <= maxRunLanes);
    for (int lane = 0; lane < lanes; ++lane)
        if (channels[lane] < 0 || channels[lane] >= numberOfChannels)
            return;

    // The fast path relies on e1 − 0.5·e2 being exactly 0.5·(2·e1 − e2), true for this coefficient only.
    if (noiseShaping == 0.5)
    {
        const Source start = source;
        if (ditherRunFast<lanes> (channels, source, output, count))
            return;
        source = start;
    }
    ditherRunExact<lanes> (channels, source, output, count);
}

template <int lanes, typename Source>
void Dither::ditherRunExact (const int* channels, Source& source, float* const* output, int count) noexcept
{
    for (int n = 0; n < count; ++n)
        for (int lane = 0; lane < lanes; ++lane)
        {
            const double x = source.next (lane, n);
            output[lane][n] = dither (channels[lane], x);
        }
}

template <int lanes, typename Source>
bool Dither::ditherRunFast (const int* channels, Source& source, float* const* output, int count) noexcept
{
    // All in units of one step: X = x·scale, E = e·scale, the offset step / 2 becomes 0.5 and the
    // dither amplitude amplitude·scale; every scaling by the power of two is exact.
    constexpr double roundingConstant = 6755399441055744.0; // 1.5 · 2^52: (g + c) − c rounds g to an integer
    constexpr double fastLimit = 4503599627370496.0 / 16.0; // 2^48 steps: every sum stays exact in its integer part
    const double scale = wordLengthScale;
    const double amplitude = ditherAmplitude * wordLengthScale;

    double e1[(size_t)lanes], e2[(size_t)lanes];
    int current[(size_t)lanes];
    Random random[(size_t)lanes];
    for (int lane = 0; lane < lanes; ++lane)
    {
        const auto c = (size_t)channels[lane];
        e1[lane] = errorHistory1[c] * scale;
        e2[lane] = errorHistory2[c] * scale;
        current[lane] = randomCurrent[c];
        random[lane] = generators[c];
    }

    bool exact = true;
    int previous[(size_t)lanes];
    for (int n = 0; n < count; ++n)
    {
#pragma GCC unroll 4
        for (int lane = 0; lane < lanes; ++lane)
        {
            previous[lane] = current[lane];
            current[lane] = random[lane].next();
            const double X = source.next (lane, n) * scale;
            const double D = (current[lane] - previous[lane]) * amplitude;
            const double half2 = 0.5 * e2[lane];

            // The guess: everything but the newest error added first, rounded to the nearest
            // integer; the exact quantised value is the floor of V (one lower for negative integers).
            const double withoutNewest = (X + D) - half2;
            const double guess = ((withoutNewest + e1[lane]) + roundingConstant) - roundingConstant;

            // The exact formula, off the chain: s, v and q of the per-sample conversion, in steps.
            const double S = X + (e1[lane] - half2);
            const double V = D + (S + 0.5);
            // V is never −0: a sum is −0 only when both terms are, and S + 0.5 never is.
            const double q = quantiseSmall (V);
            exact &= (q == guess) & (std::abs (X) < fastLimit);

            e2[lane] = e1[lane];
            e1[lane] = S - guess;
            output[lane][n] = (float)(S * step);
        }
    }

    if (!exact)
        return false;

    for (int lane = 0; lane < lanes; ++lane)
    {
        const auto c = (size_t)channels[lane];
        errorHistory1[c] = e1[lane] * step;
        errorHistory2[c] = e2[lane] * step;
        randomPrevious[c] = count > 0 ? previous[lane] : randomPrevious[c];
        randomCurrent[c] = current[lane];
        generators[c] = random[lane];
    }
    return true;
}
} // namespace quarn::dsp
