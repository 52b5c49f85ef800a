#pragma once

namespace quarn::dsp
{
/** The two biquads of ITU-R BS.1770's K-weighting for one sample rate: the high-shelf pre-filter
    (+4 dB above about 1.7 kHz) and the RLB high-pass (about 38 Hz), designed from their analogue
    prototypes, so that at 48 kHz they give the coefficients of the recommendation's table and at any
    other rate the same response.

    The shelf's band gain Vb is the one parameter the meters differ in: the loudness measures use the
    exponent that reproduces the recommendation's table (Vb = Vh^0.4997), the K-System meter keeps its
    own design with Vb = √Vh, whose coefficients lie within 3e-5 of the table (under 0.001 dB of gain
    anywhere) and whose readings are the meter's documented ones.

    Threads: any; designing allocates nothing.
*/
class KWeightingDesign
{
public:
    /** The coefficients of one biquad, y[n] = b0·x[n] + b1·x[n−1] + b2·x[n−2] − a1·y[n−1] − a2·y[n−2]. */
    struct Biquad
    {
        double b0, b1, b2, a1, a2;
    };

    /** The band gain of the pre-filter's shelf. */
    enum class Shelf
    {
        /** Vb = Vh^0.4997: the coefficients of BS.1770's table; the loudness measures' design. */
        recommendationTable,
        /** Vb = √Vh: the K-System meter's design. */
        kSystemMeter
    };

    /** Designs both stages for the sample rate in Hz. */
    explicit KWeightingDesign (double sampleRate, Shelf shelf = Shelf::recommendationTable) noexcept;

    /** The high-shelf pre-filter (stage 1). */
    const Biquad& getPreFilter() const noexcept { return preFilter; }
    /** The RLB high-pass (stage 2); its numerator is 1, −2, 1. */
    const Biquad& getHighPass() const noexcept { return highPass; }

private:
    Biquad preFilter, highPass;
};
} // namespace quarn::dsp
