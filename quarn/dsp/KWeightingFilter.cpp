/*
 * Runs the two K-weighting biquads in series over float samples in double precision and
 * accumulates the squares of the result. A single filter goes through the scalar loop of
 * runSumOfSquares; groups go through KWeightingLanes, which gathers coefficients, states and
 * running sums into arrays, runs the same recursion on vectors and scatters the results back. The
 * state lives in the filter objects between calls, so the parts of one channel have to be run in
 * order. Scalar and vector loops keep the same order of operations, which is what makes their
 * results interchangeable; a change to one has to be made in the others too.
 */
#include "quarn/dsp/KWeightingFilter.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) && defined(__GNUC__)
#include <immintrin.h>
#define ORVANE_KWEIGHTING_LANES 1
#endif

namespace quarn::dsp
{
namespace
{
// Values this small are flushed to zero: a decaying filter would otherwise run into denormals.
constexpr double denormalLimit = 1.0e-30;

// The comparison is strict and false for a NaN: 5e-31 becomes 0, while 1e-30 itself and a NaN pass
// unchanged.
double flushDenormal (double v) noexcept
{
    return std::abs (v) < denormalLimit ? 0.0 : v;
}
} // namespace

#if ORVANE_KWEIGHTING_LANES
/** The cascade of processSumOfSquares with one filter per lane. The recursion is bound by the
    latency of its chain of additions and multiplications, not by the arithmetic, so two or four
    channels take about as long as one. Lanes past the filters given repeat the last filter's input
    and are thrown away. */
struct KWeightingLanes
{
    // The coefficients and state of each lane, by name, for loading into vectors.
    struct Gathered
    {
        // The high-pass has no hb0 or hb2 here because both are 1, so the loops use y directly.
        // The 32-byte alignment is required by the aligned AVX loads and stores.
        alignas (32) double b0[4], b1[4], b2[4], a1[4], a2[4], hb1[4], ha1[4], ha2[4];
        alignas (32) double s1[4], s2[4], t1[4], t2[4], sum[4];
        const float* input[4];
    };

    // Count must be at least 1. Indices stop at count - 1, so with three filters the lanes read
    // filters 0, 1, 2 and 2, and no pointer past the third is touched.
    static void gather (KWeightingFilter* const* filters, const float* const* inputs, int count, const double* sums, Gathered& g) noexcept
    {
        for (int l = 0; l < 4; ++l)
        {
            const auto& f = *filters[std::min (l, count - 1)];
            const auto& p = f.design.getPreFilter();
            const auto& h = f.design.getHighPass();
            g.b0[l] = p.b0;
            g.b1[l] = p.b1;
            g.b2[l] = p.b2;
            g.a1[l] = p.a1;
            g.a2[l] = p.a2;
            g.hb1[l] = h.b1;
            g.ha1[l] = h.a1;
            g.ha2[l] = h.a2;
            g.s1[l] = f.pre1;
            g.s2[l] = f.pre2;
            g.t1[l] = f.high1;
            g.t2[l] = f.high2;
            g.sum[l] = sums[std::min (l, count - 1)];
            g.input[l] = inputs[std::min (l, count - 1)];
        }
    }

    // Writes back only the first count lanes. The filters of one group must be different objects:
    // two lanes of the same filter would start from the same state, and the later lane would
    // overwrite the earlier one's.
    static void scatter (KWeightingFilter* const* filters, int count, const Gathered& g, double* sums, const bool* callEnds) noexcept
    {
        for (int l = 0; l < count; ++l)
        {
            auto& f = *filters[l];
            // Without callEnds every part counts as a whole call. Flushing in the middle of a call
            // would alter the state, and the parts would no longer match one uninterrupted run.
            const bool end = callEnds == nullptr || callEnds[l];
            f.pre1 = end ? flushDenormal (g.s1[l]) : g.s1[l];
            f.pre2 = end ? flushDenormal (g.s2[l]) : g.s2[l];
            f.high1 = end ? flushDenormal (g.t1[l]) : g.t1[l];
            f.high2 = end ? flushDenormal (g.t2[l]) : g.t2[l];
            // Assigned rather than added, since gather already started the lane from the earlier
            // sum.
            sums[l] = g.sum[l];
        }
    }

    static void processTwo (KWeightingFilter* const* filters, const float* const* inputs, int numberOfSamples, double* sums, const bool* callEnds) noexcept
    {
        Gathered g;
        gather (filters, inputs, 2, sums, g);
        const __m128d b0 = _mm_load_pd (g.b0), b1 = _mm_load_pd (g.b1), b2 = _mm_load_pd (g.b2), a1 = _mm_load_pd (g.a1),
                      a2 = _mm_load_pd (g.a2), hb1 = _mm_load_pd (g.hb1), ha1 = _mm_load_pd (g.ha1), ha2 = _mm_load_pd (g.ha2);
        __m128d s1 = _mm_load_pd (g.s1), s2 = _mm_load_pd (g.s2), t1 = _mm_load_pd (g.t1), t2 = _mm_load_pd (g.t2);
        __m128d sum = _mm_load_pd (g.sum);
        const float *in0 = g.input[0], *in1 = g.input[1];
        for (int n = 0; n < numberOfSamples; ++n)
        {
            // _mm_set_pd takes the high lane first, so in0 lands in lane 0, matching the gathered
            // arrays.
            const __m128d x = _mm_set_pd ((double)in1[n], (double)in0[n]);
            const __m128d y = _mm_add_pd (_mm_mul_pd (b0, x), s1);
            // s1 has to be updated before s2, because it needs the s2 left by the previous sample;
            // the same holds for t1 and t2 below.
            s1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (b1, x), _mm_mul_pd (a1, y)), s2);
            s2 = _mm_sub_pd (_mm_mul_pd (b2, x), _mm_mul_pd (a2, y));
            const __m128d z = _mm_add_pd (y, t1);
            t1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (hb1, y), _mm_mul_pd (ha1, z)), t2);
            t2 = _mm_sub_pd (y, _mm_mul_pd (ha2, z));
            sum = _mm_add_pd (sum, _mm_mul_pd (z, z));
        }
        _mm_store_pd (g.s1, s1);
        _mm_store_pd (g.s2, s2);
        _mm_store_pd (g.t1, t1);
        _mm_store_pd (g.t2, t2);
        _mm_store_pd (g.sum, sum);
        scatter (filters, 2, g, sums, callEnds);
    }

    // Compiled for AVX whatever the rest of the file targets, so it may be called only after the
    // run-time check behind useAvx. Count is 3 or 4 here.
    __attribute__ ((target ("avx"))) static void processFourAvx (KWeightingFilter* const* filters, const float* const* inputs, int count,
                                                                 int numberOfSamples, double* sums, const bool* callEnds) noexcept
    {
        Gathered g;
        gather (filters, inputs, count, sums, g);
        const __m256d b0 = _mm256_load_pd (g.b0), b1 = _mm256_load_pd (g.b1), b2 = _mm256_load_pd (g.b2), a1 = _mm256_load_pd (g.a1),
                      a2 = _mm256_load_pd (g.a2), hb1 = _mm256_load_pd (g.hb1), ha1 = _mm256_load_pd (g.ha1), ha2 = _mm256_load_pd (g.ha2);
        __m256d s1 = _mm256_load_pd (g.s1), s2 = _mm256_load_pd (g.s2), t1 = _mm256_load_pd (g.t1), t2 = _mm256_load_pd (g.t2);
        __m256d sum = _mm256_load_pd (g.sum);
        const float *in0 = g.input[0], *in1 = g.input[1], *in2 = g.input[2], *in3 = g.input[3];
        for (int n = 0; n < numberOfSamples; ++n)
        {
            // float to double is exact, as in the scalar loop.
            const __m256d x = _mm256_cvtps_pd (_mm_set_ps (in3[n], in2[n], in1[n], in0[n]));
            const __m256d y = _mm256_add_pd (_mm256_mul_pd (b0, x), s1);
            s1 = _mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (b1, x), _mm256_mul_pd (a1, y)), s2);
            s2 = _mm256_sub_pd (_mm256_mul_pd (b2, x), _mm256_mul_pd (a2, y));
            const __m256d z = _mm256_add_pd (y, t1);
            t1 = _mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (hb1, y), _mm256_mul_pd (ha1, z)), t2);
            t2 = _mm256_sub_pd (y, _mm256_mul_pd (ha2, z));
            sum = _mm256_add_pd (sum, _mm256_mul_pd (z, z));
        }
        _mm256_store_pd (g.s1, s1);
        _mm256_store_pd (g.s2, s2);
        _mm256_store_pd (g.t1, t1);
        _mm256_store_pd (g.t2, t2);
        _mm256_store_pd (g.sum, sum);
        scatter (filters, count, g, sums, callEnds);
    }
};
#endif

KWeightingFilter::KWeightingFilter (double sampleRate) :
    design (sampleRate, KWeightingDesign::Shelf::recommendationTable)
{
#if ORVANE_KWEIGHTING_LANES
    // Asked at run time, so one build serves processors with and without AVX.
    useAvx = __builtin_cpu_supports ("avx");
#endif
}

void KWeightingFilter::reset() noexcept
{
    pre1 = pre2 = high1 = high2 = 0.0;
}

double KWeightingFilter::processSumOfSquares (const float* input, int numberOfSamples) noexcept
{
    // A whole call is a single part that starts from 0 and ends with the flush.
    return runSumOfSquares (input, numberOfSamples, 0.0, true);
}

// Works on local copies of the state and stores them once after the loop. With no samples the sum
// comes back unchanged, though the state is still flushed when endOfCall is set.
double KWeightingFilter::runSumOfSquares (const float* input, int numberOfSamples, double sum, bool endOfCall) noexcept
{
    const Biquad p = design.getPreFilter(), h = design.getHighPass();
    double s1 = pre1, s2 = pre2, t1 = high1, t2 = high2;

    for (int n = 0; n < numberOfSamples; ++n)
    {
        const double x = input[n];
        // From a cleared state an input of 1 gives y = b0, then s1 = b1 - a1·b0 and s2 = b2 -
        // a2·b0, which feed the next two outputs.
        const double y = p.b0 * x + s1;
        s1 = p.b1 * x - p.a1 * y + s2;
        s2 = p.b2 * x - p.a2 * y;
        const double z = y + t1; // h.b0 is 1
        t1 = h.b1 * y - h.a1 * z + t2;
        t2 = y - h.a2 * z; // h.b2 is 1
        sum += z * z;
    }

    pre1 = endOfCall ? flushDenormal (s1) : s1;
    pre2 = endOfCall ? flushDenormal (s2) : s2;
    high1 = endOfCall ? flushDenormal (t1) : t1;
    high2 = endOfCall ? flushDenormal (t2) : t2;
    return sum;
}

void KWeightingFilter::processSumsOfSquares (KWeightingFilter* const* filters, const float* const* inputs, int numberOfFilters,
                                             int numberOfSamples, double* sums) noexcept
{
    // The lanes and the scalar loop continue from what sums holds, so it must be zeroed first. The
    // max keeps a negative count from forming a reversed range.
    std::fill (sums, sums + std::max (0, numberOfFilters), 0.0);
    processPartsOfSumsOfSquares (filters, inputs, numberOfFilters, numberOfSamples, sums, nullptr);
}

void KWeightingFilter::processPartsOfSumsOfSquares (KWeightingFilter* const* filters, const float* const* inputs, int numberOfFilters,
                                                    int numberOfSamples, double* sums, const bool* callEnds) noexcept
{
    int f = 0;
#if ORVANE_KWEIGHTING_LANES
    // Three or four channels in one AVX pass; two in one SSE2 pass; one alone.
    if (numberOfFilters > 0 && filters[0]->useAvx)
        for (; numberOfFilters - f >= 3; f += 4)
            KWeightingLanes::processFourAvx (filters + f, inputs + f, std::min (4, numberOfFilters - f), numberOfSamples, sums + f,
                                             callEnds == nullptr ? nullptr : callEnds + f);
    // Takes what the AVX loop left, or everything without AVX. Seven filters run as 4 + 3 with
    // AVX, after which f is 8 and both remaining loops are skipped; six run as 4 + 2, five as 4
    // and then one scalar.
    for (; numberOfFilters - f >= 2; f += 2)
        KWeightingLanes::processTwo (filters + f, inputs + f, numberOfSamples, sums + f, callEnds == nullptr ? nullptr : callEnds + f);
#endif
    for (; f < numberOfFilters; ++f)
        sums[f] = filters[f]->runSumOfSquares (inputs[f], numberOfSamples, sums[f], callEnds == nullptr || callEnds[f]);
}
} // namespace quarn::dsp
