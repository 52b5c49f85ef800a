#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__)
#define ORVANE_DITHER_SSE2 1
#else
#define ORVANE_DITHER_SSE2 0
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

    /** Two doubles, the samples of two lanes, computed on side by side. */
    using Pair = double __attribute__ ((vector_size (16)));

    /** Converts count samples of each of the given channels (lanes of them, each initialised),
        exactly as calls of dither in the order of the samples would. The samples come in pairs of
        lanes from source.next (pair, n) (lanes 2·pair and 2·pair + 1; the second of an odd last
        pair is ignored), called once for every pair and sample in order, n = 0 … count − 1; the
        conversions of lane go to output[lane][n]. The source is copied before the run and may be
        restored to that copy and read once more. Audio thread.

        The chain from one conversion to the next is kept short: the run works in units of one
        quantisation step (scaling by the power of two 2^(bitDepth − 1) is exact), guesses the
        quantised value by rounding the shaped sample with all but the newest error term added in
        advance, and checks every guess against the exact formula off that chain (on SSE2: that the
        dithered value lies strictly between the guess and the guess plus one, which makes the guess
        its quantised value). In the rare run where a guess is wrong or cannot be confirmed so (the
        dithered value within a rounding of a step boundary, or on one), and for samples beyond
        the fast path's range (non-finite, or beyond 2^8 times full scale), the run is repeated from
        its start by the exact per-sample formula. (Exact for samples in the
        normal range of doubles or zero; filter outputs of float samples never come near the
        subnormal range, where a scaling by a power of two could round.) */
    template <int lanes, typename Source>
    void ditherRun (const int* channels, Source& source, float* const* output, int count) noexcept;

    /** Channels initialised, −1 before initialise. */
    int getNumberOfChannels() const noexcept { return numberOfChannels; }
    /** The error-feedback coefficient. */
    double getNoiseShaping() const noexcept { return noiseShaping; }
    /** The channel's quantisation error of its last conversion (full scale = 1), 0 outside the channels. */
    double getLastError (int channel) const noexcept
    {
        return channel >= 0 && channel < numberOfChannels ? errorHistory1[(size_t)channel] : 0.0;
    }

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

    /** Both values truncated towards zero, for magnitudes below 2^31 (one conversion each way). */
    static Pair truncateSmall (Pair v) noexcept
    {
#if defined(__SSE2__)
        return (Pair)_mm_cvtepi32_pd (_mm_cvttpd_epi32 ((__m128d)v));
#else
        return Pair{std::abs (v[0]) < 2.0e9 ? (double)(long long)v[0] : 0.0, std::abs (v[1]) < 2.0e9 ? (double)(long long)v[1] : 0.0};
#endif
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
    bool valid = true;
    for (int lane = 0; lane < lanes; ++lane)
        valid = valid && channels[lane] >= 0 && channels[lane] < numberOfChannels;

    // The fast path relies on e1 − 0.5·e2 being exactly 0.5·(2·e1 − e2), true for this coefficient
    // only. A channel outside the range is only rounded, as dither does.
    if (valid && noiseShaping == 0.5)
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
    constexpr int pairs = (lanes + 1) / 2;
    for (int n = 0; n < count; ++n)
        for (int p = 0; p < pairs; ++p)
        {
            const Pair x = source.next (p, n);
            output[2 * p][n] = dither (channels[2 * p], x[0]);
            if (2 * p + 1 < lanes)
                output[2 * p + 1][n] = dither (channels[2 * p + 1], x[1]);
        }
}

template <int lanes, typename Source>
bool Dither::ditherRunFast (const int* channels, Source& source, float* const* output, int count) noexcept
{
    using Integers = int __attribute__ ((vector_size (8)));
    constexpr int pairs = (lanes + 1) / 2;
    constexpr double roundingConstant = 6755399441055744.0; // 1.5 · 2^52: (g + c) − c rounds g to an integer

    // All in units of one step: X = x·scale, E = e·scale, the offset step / 2 becomes 0.5 and the
    // dither amplitude amplitude·scale; every scaling by the power of two is exact.
    const Pair scale = {wordLengthScale, wordLengthScale};
    const Pair inverseScale = {step, step};
    const Pair amplitude = Pair{ditherAmplitude, ditherAmplitude} * scale;
    const Pair rounding = {roundingConstant, roundingConstant};
    const Pair half = {0.5, 0.5};
#if !ORVANE_DITHER_SSE2
    using Mask = decltype (Pair{} < Pair{});
    const Mask minusOne = {(long long)0xbff0000000000000ULL, (long long)0xbff0000000000000ULL};
#endif

    // The second lane of an odd last pair is a stand-in with its own scratch state.
    Pair e1[(size_t)pairs], e2[(size_t)pairs];
    int current[(size_t)(2 * pairs)], previous[(size_t)(2 * pairs)];
    Random random[(size_t)(2 * pairs)];
    for (int lane = 0; lane < 2 * pairs; ++lane)
    {
        const bool real = lane < lanes;
        const auto c = (size_t)channels[real ? lane : 0];
        e1[lane / 2][lane % 2] = real ? errorHistory1[c] * wordLengthScale : 0.0;
        e2[lane / 2][lane % 2] = real ? errorHistory2[c] * wordLengthScale : 0.0;
        current[lane] = real ? randomCurrent[c] : 0;
        previous[lane] = real ? randomPrevious[c] : 0;
        random[lane] = real ? generators[c] : Random();
    }

#if ORVANE_DITHER_SSE2
    // All ones while every guess was right: the guess lies strictly below V and V below the guess
    // plus one, so that the guess is V's floor and V no integer, where both quantisations agree.
    // A V that is an integer, a miss, or a non-finite sample (every comparison with a NaN fails)
    // clears it: the run then takes the exact path. This holds while the guess is an integer and
    // V − guess exact, for |V| below 2^50; the largest |V| is kept beside it, and beyond 2^31 steps
    // (2^8 times full scale) the run takes the exact path as well.
    __m128d inside[(size_t)pairs], largest[(size_t)pairs];
    for (int p = 0; p < pairs; ++p)
    {
        inside[p] = _mm_castsi128_pd (_mm_set1_epi32 (-1));
        largest[p] = _mm_setzero_pd();
    }
    const __m128d zero = _mm_setzero_pd(), one = _mm_set1_pd (1.0), signBit = _mm_set1_pd (-0.0);
#else
    // Zero while every guess was right: the sum of the squared misses, NaN or infinite after a
    // non-finite sample (a miss is certain beyond 2^31 steps, where the truncation overflows).
    Pair misses[(size_t)pairs];
    for (int p = 0; p < pairs; ++p)
        misses[p] = Pair{};
#endif
    for (int n = 0; n < count; ++n)
    {
#pragma GCC unroll 2
        for (int p = 0; p < pairs; ++p)
        {
            previous[2 * p] = current[2 * p];
            previous[2 * p + 1] = current[2 * p + 1];
            current[2 * p] = random[2 * p].next();
            current[2 * p + 1] = random[2 * p + 1].next();
            const Integers difference = {current[2 * p] - previous[2 * p], current[2 * p + 1] - previous[2 * p + 1]};

            const Pair X = source.next (p, n) * scale;
#if ORVANE_DITHER_SSE2
            // Both differences converted by one instruction (exact: they are small integers).
            const auto packed = (unsigned long long)(unsigned)difference[0] | ((unsigned long long)(unsigned)difference[1] << 32);
            const Pair D = (Pair)_mm_cvtepi32_pd (_mm_cvtsi64_si128 ((long long)packed)) * amplitude;
#else
            const Pair D = __builtin_convertvector(difference, Pair) * amplitude;
#endif
            const Pair half2 = half * e2[p];

            // The guess: everything but the newest error added first, rounded to the nearest
            // integer; the exact quantised value is the floor of V (one lower for negative integers).
            const Pair withoutNewest = (X + D) - half2;
            const Pair guess = ((withoutNewest + e1[p]) + rounding) - rounding;

            // The exact formula, off the chain: s, v and q of the per-sample conversion, in steps.
            const Pair S = X + (e1[p] - half2);
            const Pair V = D + (S + half);
#if ORVANE_DITHER_SSE2
            const __m128d distance = (__m128d)(V - guess);
            inside[p] = _mm_and_pd (inside[p], _mm_and_pd (_mm_cmplt_pd (zero, distance), _mm_cmplt_pd (distance, one)));
            largest[p] = _mm_max_pd (largest[p], _mm_andnot_pd (signBit, (__m128d)V));
#else
            const Pair q = truncateSmall (V) + (Pair)((Mask)(V < Pair{}) & minusOne); // −1 for V < 0
            misses[p] += (q - guess) * (q - guess);
#endif

            e2[p] = e1[p];
            e1[p] = S - guess;
#if ORVANE_DITHER_SSE2
            // Both lanes rounded to float by one instruction, as each on its own would be.
            const __m128 out = _mm_cvtpd_ps ((__m128d)(S * inverseScale));
            _mm_store_ss (output[2 * p] + n, out);
            if (2 * p + 1 < lanes)
                _mm_store_ss (output[2 * p + 1] + n, _mm_shuffle_ps (out, out, 1));
#else
            const Pair out = S * inverseScale;
            output[2 * p][n] = (float)out[0];
            if (2 * p + 1 < lanes)
                output[2 * p + 1][n] = (float)out[1];
#endif
        }
    }

    for (int lane = 0; lane < lanes; ++lane)
#if ORVANE_DITHER_SSE2
        if (((_mm_movemask_pd (_mm_and_pd (inside[lane / 2], _mm_cmplt_pd (largest[lane / 2], _mm_set1_pd (2147483648.0)))) >> (lane % 2)) & 1) == 0)
#else
        if (!(misses[lane / 2][lane % 2] == 0.0))
#endif
            return false;

    for (int lane = 0; lane < lanes; ++lane)
    {
        const auto c = (size_t)channels[lane];
        errorHistory1[c] = e1[lane / 2][lane % 2] * step;
        errorHistory2[c] = e2[lane / 2][lane % 2] * step;
        randomPrevious[c] = previous[lane];
        randomCurrent[c] = current[lane];
        generators[c] = random[lane];
    }
    return true;
}
} // namespace quarn::dsp
