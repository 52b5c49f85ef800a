#pragma once

namespace quarn::dsp
{
/** The K-weighting of ITU-R BS.1770 for one channel at any sample rate: the high-shelf pre-filter
    followed by the RLB high-pass, both biquads designed from their analogue prototypes, so that at
    48 kHz they give the coefficients of the recommendation's table. Runs in double precision.

    Threads: any one thread per object; nothing is allocated.
*/
class KWeightingFilter
{
public:
    /** The coefficients of one biquad, y[n] = b0·x[n] + b1·x[n−1] + b2·x[n−2] − a1·y[n−1] − a2·y[n−2]. */
    struct Biquad
    {
        double b0, b1, b2, a1, a2;
    };

    /** Designs both stages for the sample rate in Hz. */
    explicit KWeightingFilter (double sampleRate);

    /** Clears the filter state. */
    void reset() noexcept;

    /** Filters numberOfSamples samples and returns the sum of the squares of the filtered samples. */
    double processSumOfSquares (const float* input, int numberOfSamples) noexcept;

    /** The high-shelf pre-filter (stage 1) and the RLB high-pass (stage 2). */
    const Biquad& getPreFilter() const noexcept { return preFilter; }
    const Biquad& getHighPass() const noexcept { return highPass; }

private:
    Biquad preFilter, highPass;
    // Transposed direct form II state of each stage.
    double pre1 = 0.0, pre2 = 0.0, high1 = 0.0, high2 = 0.0;
};
} // namespace quarn::dsp
