/*
 * Counts overflows by putting each sample through isOverflow; zero or fewer samples give 0.
 */
#include "quarn/dsp/OverflowRule.h"

namespace quarn::dsp
{
int OverflowRule::countOverflows (const float* samples, int numberOfSamples) noexcept
{
    int overflows = 0;
    for (int i = 0; i < numberOfSamples; ++i)
        overflows += isOverflow (samples[i]) ? 1 : 0;
    return overflows;
}
} // namespace quarn::dsp
