#include "quarn/dsp/RateConverter.h"

#include <cmath>
#include <limits>
#include <vector>

#if defined(__SSE2__) && defined(__GNUC__)
#include <immintrin.h>
#define ORVANE_RATE_CONVERTER_SSE 1
#endif

namespace quarn::dsp
{
namespace
{
/** The largest magnitude seen so far and whether a NaN was among the values. */
struct Peak
{
    float magnitude = 0.0f;
    bool sawNaN = false;

    void add (float value) noexcept
    {
        if (std::isnan (value))
            sawNaN = true;
        else
            magnitude = std::max (magnitude, std::abs (value));
    }
    void add (const Peak& other) noexcept
    {
        magnitude = std::max (magnitude, other.magnitude);
        sawNaN = sawNaN || other.sawNaN;
    }
    float get() const noexcept { return sawNaN ? std::numeric_limits<float>::quiet_NaN() : magnitude; }
};

#if ORVANE_RATE_CONVERTER_SSE
struct PeakLanes
{
    __m128 magnitude = _mm_setzero_ps();
    __m128 nan = _mm_setzero_ps();
    const __m128 signBit = _mm_set1_ps (-0.0f);

    void add (__m128 v) noexcept
    {
        magnitude = _mm_max_ps (magnitude, _mm_andnot_ps (signBit, v));
        nan = _mm_or_ps (nan, _mm_cmpunord_ps (v, v));
    }
    Peak get() const noexcept
    {
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, magnitude);
        Peak peak;
        peak.magnitude = std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
        peak.sawNaN = _mm_movemask_ps (nan) != 0;
        return peak;
    }
};
#endif

// The scalar form of multiplySpectra from float `from` on (see there).
void multiplySpectraFrom (int from, const float* x, const float* g, float* z, int floats, int pairs) noexcept
{
    for (int f = from; f < floats; f += 2)
        for (int r = 0; r < pairs; ++r)
        {
            const float re = x[f], im = x[f + 1];
            const float* gain = g + r * floats + f;
            z[r * floats + f] = re * gain[0] - im * gain[1];
            z[r * floats + f + 1] = im * gain[0] + re * gain[1];
        }
}

// The scalar form of overlapAdd from float `from` on, adding to peak (see there).
void overlapAddFrom (int from, float* result, float* tail, int floats, bool keepSum, Peak& peak) noexcept
{
    for (int f = from; f < floats; ++f)
    {
        const float v = result[f] + tail[f];
        if (keepSum)
            result[f] = v;
        tail[f] = result[floats + f];
        peak.add (v);
    }
}

#if ORVANE_RATE_CONVERTER_SSE
// The same loops eight floats at a time, for processors with AVX (chosen at run time).
__attribute__ ((target ("avx"))) void multiplySpectraAvx (const float* x, const float* g, float* z, int floats, int pairs) noexcept
{
    int f = 0;
    for (; f + 8 <= floats; f += 8)
    {
        const __m256 v = _mm256_loadu_ps (x + f);
        const __m256 swapped = _mm256_permute_ps (v, _MM_SHUFFLE (2, 3, 0, 1));
        for (int r = 0; r < pairs; ++r)
        {
            const __m256 gains = _mm256_loadu_ps (g + r * floats + f);
            _mm256_storeu_ps (z + r * floats + f, _mm256_addsub_ps (_mm256_mul_ps (v, _mm256_moveldup_ps (gains)), _mm256_mul_ps (swapped, _mm256_movehdup_ps (gains))));
        }
    }
    multiplySpectraFrom (f, x, g, z, floats, pairs);
}

__attribute__ ((target ("avx"))) Peak overlapAddAvx (float* result, float* tail, int floats, bool keepSum) noexcept
{
    const __m256 signBit = _mm256_set1_ps (-0.0f);
    __m256 magnitude = _mm256_setzero_ps();
    __m256 nan = _mm256_setzero_ps();
    int f = 0;
    for (; f + 8 <= floats; f += 8)
    {
        const __m256 v = _mm256_add_ps (_mm256_loadu_ps (result + f), _mm256_loadu_ps (tail + f));
        if (keepSum)
            _mm256_storeu_ps (result + f, v);
        _mm256_storeu_ps (tail + f, _mm256_loadu_ps (result + floats + f));
        magnitude = _mm256_max_ps (magnitude, _mm256_andnot_ps (signBit, v));
        nan = _mm256_or_ps (nan, _mm256_cmp_ps (v, v, _CMP_UNORD_Q));
    }
    alignas (32) float lanes[8];
    _mm256_store_ps (lanes, magnitude);
    Peak peak;
    peak.magnitude = *std::max_element (lanes, lanes + 8);
    peak.sawNaN = _mm256_movemask_ps (nan) != 0;
    overlapAddFrom (f, result, tail, floats, keepSum, peak);
    return peak;
}
#endif

// Copies count samples and tells whether any of them is not zero (a NaN counts as not zero).
bool copyAndFindSignal (const float* source, float* destination, int count) noexcept
{
    int i = 0;
    bool signal = false;
#if ORVANE_RATE_CONVERTER_SSE
    __m128 nonZero = _mm_setzero_ps();
    for (; i + 4 <= count; i += 4)
    {
        const __m128 v = _mm_loadu_ps (source + i);
        _mm_storeu_ps (destination + i, v);
        nonZero = _mm_or_ps (nonZero, _mm_cmpneq_ps (v, _mm_setzero_ps()));
    }
    signal = _mm_movemask_ps (nonZero) != 0;
#endif
    for (; i < count; ++i)
    {
        destination[i] = source[i];
        signal = signal || source[i] != 0.0f;
    }
    return signal;
}

// z_r = x · g_r for every pair r over interleaved complex values, (xr, xi) · (gr, gi) =
// (xr·gr − xi·gi, xi·gr + xr·gi); g_r and z_r follow each other at steps of floats. Each value of x
// is read once for all pairs. floats is a multiple of 4.
void multiplySpectra (const float* x, const float* g, float* z, int floats, int pairs) noexcept
{
#if ORVANE_RATE_CONVERTER_SSE
    const __m128 negateReal = _mm_set_ps (0.0f, -0.0f, 0.0f, -0.0f);
    for (int f = 0; f < floats; f += 4)
    {
        const __m128 v = _mm_loadu_ps (x + f);
        const __m128 swapped = _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 3, 0, 1));
        for (int r = 0; r < pairs; ++r)
        {
            const __m128 gains = _mm_loadu_ps (g + r * floats + f);
            const __m128 real = _mm_shuffle_ps (gains, gains, _MM_SHUFFLE (2, 2, 0, 0));
            const __m128 imaginary = _mm_shuffle_ps (gains, gains, _MM_SHUFFLE (3, 3, 1, 1));
            _mm_storeu_ps (z + r * floats + f, _mm_add_ps (_mm_mul_ps (v, real), _mm_xor_ps (_mm_mul_ps (swapped, imaginary), negateReal)));
        }
    }
#else
    multiplySpectraFrom (0, x, g, z, floats, pairs);
#endif
}

// Adds the previous tail to the first `floats` values of result (written back only when
// keepSum), moves the next `floats` values into the tail and returns the peak of the sums.
Peak overlapAdd (float* result, float* tail, int floats, bool keepSum) noexcept
{
    int f = 0;
    Peak peak;
#if ORVANE_RATE_CONVERTER_SSE
    PeakLanes lanes;
    for (; f + 4 <= floats; f += 4)
    {
        const __m128 v = _mm_add_ps (_mm_loadu_ps (result + f), _mm_loadu_ps (tail + f));
        if (keepSum)
            _mm_storeu_ps (result + f, v);
        _mm_storeu_ps (tail + f, _mm_loadu_ps (result + floats + f));
        lanes.add (v);
    }
    peak = lanes.get();
#endif
    overlapAddFrom (f, result, tail, floats, keepSum, peak);
    return peak;
}

Peak peakOf (const float* values, int count) noexcept
{
    int i = 0;
    Peak peak;
#if ORVANE_RATE_CONVERTER_SSE
    PeakLanes lanes;
    for (; i + 4 <= count; i += 4)
        lanes.add (_mm_loadu_ps (values + i));
    peak = lanes.get();
#endif
    for (; i < count; ++i)
        peak.add (values[i]);
    return peak;
}
} // namespace

RateConverter::RateConverter (int channels, int size, int factor) :
    RateConverter (channels, size, factor, getDefaultLibraryFile())
{
}

RateConverter::RateConverter (int channels, int size, int factor, const juce::File& file) :
    FIRFilterBox (channels, juce::jmax (size, 1) * juce::jmax (factor, 1), file, false),
    upsamplingFactor (juce::jmax (factor, 1)),
    inputBufferSize (juce::jmax (size, 1)),
    inputSamples (numberOfChannels, inputBufferSize),
    phasePairs ((upsamplingFactor + 1) / 2)
{
    inputSamples.clear();
#if ORVANE_RATE_CONVERTER_SSE
    useAvx = __builtin_cpu_supports ("avx");
#endif

    // Any FFTW 3 has the complex transform; without it the converter cannot run and yields silence,
    // as with a missing library.
    if (isLibraryLoaded() && fftPlanComplex == nullptr)
        juce::Logger::outputDebugString ("[Orvane] The FFTW library at " + libraryFile.getFullPathName() + " has no fftwf_plan_dft_1d: no true peak");

    if (fftPlanComplex != nullptr)
    {
        phaseFftSize = 2 * inputBufferSize;
        phaseSamples = fftAllocReal ((size_t)phaseFftSize);
        chunkSpectrum = fftAllocComplex ((size_t)phaseFftSize);
        pairProducts = fftAllocComplex ((size_t)(phaseFftSize * phasePairs));
        pairResult = fftAllocComplex ((size_t)phaseFftSize);
        pairSpectra = fftAllocComplex ((size_t)(phaseFftSize * phasePairs));
        {
            const ScopedPlanning planning;
            chunkPlan = fftPlanRealToComplex (phaseFftSize, phaseSamples, chunkSpectrum, planMeasure);
            // Same size and alignment: the plans after the first come from the planner's memory.
            pairInversePlans.calloc ((size_t)phasePairs);
            for (int r = 0; r < phasePairs; ++r)
                pairInversePlans[r] = fftPlanComplex (phaseFftSize, pairProducts + phaseFftSize * r, pairResult, backwardSign, planMeasure);
        }
    }

    designLowPassKernel (0.5 / upsamplingFactor);
    designPhasePairSpectra();
}

RateConverter::~RateConverter()
{
    {
        const ScopedPlanning planning;
        destroyPlan (chunkPlan);
        if (pairInversePlans != nullptr)
            for (int r = 0; r < phasePairs; ++r)
                destroyPlan (pairInversePlans[r]);
    }
    freeArray (phaseSamples);
    freeArray (chunkSpectrum);
    freeArray (pairProducts);
    freeArray (pairResult);
    freeArray (pairSpectra);
}

void RateConverter::designPhasePairSpectra()
{
    if (pairInversePlans == nullptr)
        return;

    // Phase p holds taps p, p + L, p + 2L, … of the kernel (bufferSize + 1 taps in all, so at most
    // inputBufferSize + 1 per phase: its convolution with a chunk fits the transform without wrapping).
    const int taps = bufferSize + 1;
    const int bins = phaseFftSize;
    auto phaseSpectrum = [&] (int p, std::vector<Complex>& spectrumOfPhase)
    {
        std::fill (spectrumOfPhase.begin(), spectrumOfPhase.end(), Complex{0.0f, 0.0f});
        if (p >= upsamplingFactor)
            return;
        std::fill (phaseSamples, phaseSamples + phaseFftSize, 0.0f);
        for (int m = 0; m * upsamplingFactor + p < taps; ++m)
            phaseSamples[m] = kernel[m * upsamplingFactor + p];
        fftExecute (chunkPlan);
        std::copy (chunkSpectrum, chunkSpectrum + inputBufferSize + 1, spectrumOfPhase.begin());
        mirrorRealSpectrum (spectrumOfPhase.data(), inputBufferSize);
    };

    // FFTW's inverse is unnormalised: the scale 1 / phaseFftSize and the gain L go into the spectra.
    const double scale = (double)upsamplingFactor / phaseFftSize;
    std::vector<Complex> first ((size_t)bins), second ((size_t)bins);
    for (int r = 0; r < phasePairs; ++r)
    {
        phaseSpectrum (2 * r, first);
        phaseSpectrum (2 * r + 1, second);
        Complex* pair = pairSpectra + bins * r;
        for (int k = 0; k < bins; ++k)
        {
            // first + i · second
            const auto a = first[(size_t)k], b = second[(size_t)k];
            pair[k] = {(float)(((double)a.re - (double)b.im) * scale), (float)(((double)a.im + (double)b.re) * scale)};
        }
    }
}

void RateConverter::reset() noexcept
{
    FIRFilterBox::reset();
    inputSamples.clear();
}

void RateConverter::copyToInput (const juce::AudioBuffer<float>& source, int numberOfSamples) noexcept
{
    for (int c = 0; c < numberOfChannels; ++c)
        copyChannelToInput (source, c, numberOfSamples);
}

void RateConverter::copyChannelToInput (const juce::AudioBuffer<float>& source, int c, int numberOfSamples) noexcept
{
    const int count = juce::jlimit (0, inputBufferSize, juce::jmin (numberOfSamples, source.getNumSamples()));
    if (c >= source.getNumChannels() || source.hasBeenCleared())
        inputSamples.clear (c, 0, inputBufferSize);
    else
    {
        inputSamples.copyFrom (c, 0, source, c, 0, count);
        if (count < inputBufferSize)
            inputSamples.clear (c, count, inputBufferSize - count);
    }
}

void RateConverter::upsampleInput() noexcept
{
    for (int c = 0; c < numberOfChannels; ++c)
        upsampleChannel (c, sampleBuffer.getWritePointer (c));
}

void RateConverter::upsampleInputPeaks (float* peaks) noexcept
{
    for (int c = 0; c < numberOfChannels; ++c)
        peaks[c] = upsampleChannel (c, nullptr);
}

float RateConverter::upsampleChannel (int channel, float* output) noexcept
{
    const int L = upsamplingFactor;
    const int N = inputBufferSize;
    if (pairInversePlans == nullptr)
    {
        if (output != nullptr)
            std::fill (output, output + bufferSize, 0.0f);
        return 0.0f;
    }

    if (inputSamples.hasBeenCleared() || !copyAndFindSignal (inputSamples.getReadPointer (channel), phaseSamples, N))
        return convolveSilentInput (channel, output);

    // The chunk is real, so the upper half of its spectrum mirrors the lower half.
    std::fill (phaseSamples + N, phaseSamples + phaseFftSize, 0.0f);
    fftExecute (chunkPlan);
    mirrorRealSpectrum (chunkSpectrum, N);

    // The tail of pair r (phases 2r and 2r + 1, as interleaved complex values) lies at floats
    // 2N·r … 2N·r + 2N − 1; a last phase without a partner (odd L) has its N real values there.
    float* tail = overlapAddSamples.getWritePointer (channel);
    float* result = reinterpret_cast<float*> (pairResult);
    const int spectrumFloats = 2 * phaseFftSize;
    const float* x = reinterpret_cast<const float*> (chunkSpectrum);
    const float* g = reinterpret_cast<const float*> (pairSpectra);
    float* z = reinterpret_cast<float*> (pairProducts);
#if ORVANE_RATE_CONVERTER_SSE
    if (useAvx)
        multiplySpectraAvx (x, g, z, spectrumFloats, phasePairs);
    else
#endif
        multiplySpectra (x, g, z, spectrumFloats, phasePairs);

    Peak peak;
    for (int r = 0; r < phasePairs; ++r)
    {
        fftExecute (pairInversePlans[r]);

        float* pairTail = tail + 2 * N * r;
        const int p = 2 * r;
        if (p + 1 < L)
        {
            // Samples j < N complete this chunk (with the previous tail); the rest is the new tail.
#if ORVANE_RATE_CONVERTER_SSE
            if (useAvx)
                peak.add (overlapAddAvx (result, pairTail, 2 * N, output != nullptr));
            else
#endif
                peak.add (overlapAdd (result, pairTail, 2 * N, output != nullptr));
            if (output != nullptr)
                for (int j = 0; j < N; ++j)
                {
                    output[j * L + p] = result[2 * j];
                    output[j * L + p + 1] = result[2 * j + 1];
                }
        }
        else
        {
            for (int j = 0; j < N; ++j)
            {
                const float v = result[2 * j] + pairTail[j];
                pairTail[j] = result[2 * (N + j)];
                peak.add (v);
                if (output != nullptr)
                    output[j * L + p] = v;
            }
        }
    }
    tailIsSilent[channel] = false;
    return peak.get();
}

float RateConverter::convolveSilentInput (int channel, float* output) noexcept
{
    // The transform of zeros is zeros: the result is the previous tail alone.
    if (tailIsSilent[channel])
    {
        if (output != nullptr)
            std::fill (output, output + bufferSize, 0.0f);
        return 0.0f;
    }

    const int L = upsamplingFactor;
    const int N = inputBufferSize;
    float* tail = overlapAddSamples.getWritePointer (channel);
    const float peak = peakOf (tail, bufferSize).get();
    if (output != nullptr)
        for (int r = 0; r < phasePairs; ++r)
        {
            const float* pairTail = tail + 2 * N * r;
            const int p = 2 * r;
            for (int j = 0; j < N; ++j)
                if (p + 1 < L)
                {
                    output[j * L + p] = pairTail[2 * j];
                    output[j * L + p + 1] = pairTail[2 * j + 1];
                }
                else
                    output[j * L + p] = pairTail[j];
        }
    overlapAddSamples.clear (channel, 0, bufferSize);
    tailIsSilent[channel] = true;
    return peak;
}
} // namespace quarn::dsp
