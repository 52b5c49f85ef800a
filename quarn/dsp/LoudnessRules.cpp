/*
 * Converts between energy and LUFS by two inverse formulas: energy 1.0 and −0.691 LUFS map onto
 * each other.
 */
#include "quarn/dsp/LoudnessRules.h"

#include <cmath>
#include <limits>

namespace quarn::dsp
{
double LoudnessRules::energyToLufs (double energy) noexcept
{
    // The negated test sends a NaN to minus infinity too.
    if (!(energy > 0.0))
        return -std::numeric_limits<double>::infinity();
    return loudnessOffsetLu + 10.0 * std::log10 (energy);
}

double LoudnessRules::lufsToEnergy (double lufs) noexcept
{
    return std::pow (10.0, (lufs - loudnessOffsetLu) / 10.0);
}
} // namespace quarn::dsp
