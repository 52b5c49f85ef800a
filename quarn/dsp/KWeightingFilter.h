#pragma once

#include "quarn/dsp/KWeightingDesign.h"

namespace quarn::dsp
{
/** The K-weighting of ITU-R BS.1770 for one channel at any sample rate: the high-shelf pre-filter
    followed by the RLB high-pass, as KWeightingDesign designs them with the recommendation's table.
    Runs in double precision.

    Threads: any one thread per object; nothing is allocated.
*/
class KWeightingFilter
{
public:
    using Biquad = KWeightingDesign::Biquad;

    /** Designs both stages for the sample rate in Hz. */
    explicit KWeightingFilter (double sampleRate);

    /** Clears the filter state. */
    void reset() noexcept;

    /** Filters numberOfSamples samples and returns the sum of the squares of the filtered samples. */
    double processSumOfSquares (const float* input, int numberOfSamples) noexcept;

    /** Filters numberOfSamples samples of each of numberOfFilters channels, each with its own filter,
        up to four side by side in the lanes of the processor's vector registers: sums[i] and the
        state of filters[i] end bit for bit as filters[i]->processSumOfSquares (inputs[i], …) leaves
        them, each lane doing the same operations in the same order, at about the cost of one channel
        for every two (SSE2) or four (AVX, where the processor has it). */
    static void processSumsOfSquares (KWeightingFilter* const* filters, const float* const* inputs, int numberOfFilters,
                                      int numberOfSamples, double* sums) noexcept;

    /** As processSumsOfSquares, over a part of each filter's call to processSumOfSquares, so that
        filters whose calls end at different places can still run side by side: sums[i] goes on from
        the sum of the parts before (0 for a call's first part), and the state is flushed (as at the
        end of a call) only where callEnds[i] says the part ends filters[i]'s call. Parts run one
        after another give bit for bit the sum and state of the whole call. */
    static void processPartsOfSumsOfSquares (KWeightingFilter* const* filters, const float* const* inputs, int numberOfFilters,
                                             int numberOfSamples, double* sums, const bool* callEnds) noexcept;

    /** The high-shelf pre-filter (stage 1) and the RLB high-pass (stage 2). */
    const Biquad& getPreFilter() const noexcept { return design.getPreFilter(); }
    const Biquad& getHighPass() const noexcept { return design.getHighPass(); }

private:
    friend struct KWeightingLanes;

    /** The cascade over numberOfSamples samples, adding their squares to sum; the state is flushed
        of denormals at the end of a call only. */
    double runSumOfSquares (const float* input, int numberOfSamples, double sum, bool endOfCall) noexcept;

    KWeightingDesign design;
    // Transposed direct form II state of each stage.
    double pre1 = 0.0, pre2 = 0.0, high1 = 0.0, high2 = 0.0;
    bool useAvx = false;
};
} // namespace quarn::dsp
