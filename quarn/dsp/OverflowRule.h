#pragma once

#include <cmath>

namespace quarn::dsp
{
/** When a sample is an overflow: its magnitude is beyond 0.9999, or it is not finite (a NaN or an
    infinity). Every meter and tool counts overflows by this rule.

    Threads: any; nothing is allocated.
*/
class OverflowRule
{
public:
    /** A sample whose magnitude is strictly greater than this is an overflow. */
    static constexpr float limit = 0.9999f;

    /** Whether the sample is an overflow. */
    static bool isOverflow (float sample) noexcept
    {
        // Written so that a NaN, which compares false with everything, counts too.
        return !(std::abs (sample) <= limit);
    }

    /** How many of the numberOfSamples samples are overflows. */
    static int countOverflows (const float* samples, int numberOfSamples) noexcept;
};
} // namespace quarn::dsp
