/*
 * Converts a linear magnitude to decibels, so 0.5 gives about −6.02 dB.
 */
#include "quarn/dsp/MeterFloor.h"

#include <algorithm>
#include <cmath>

namespace quarn::dsp
{
float MeterFloor::levelToDecibel (float level) noexcept
{
    if (level == 0.0f)
        return decibels;
    // The floor stays the first argument: a NaN logarithm then compares false and yields the
    // floor.
    return std::max (decibels, 20.0f * std::log10 (level));
}
} // namespace quarn::dsp
