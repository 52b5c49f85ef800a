/*
 * Averages block energies into overlapping windows and reduces such windows to one gated loudness.
 * The gating makes two passes over the same list: the first finds the mean that sets the relative
 * threshold, the second averages what lies above it. Work stays in energies until the final
 * conversion to LUFS.
 */
#include "quarn/loudness/LoudnessGate.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quarn::loudness
{
std::vector<double> LoudnessGate::slidingWindowEnergies (const std::vector<double>& blockEnergies, int blocksPerWindow)
{
    std::vector<double> windows;
    const auto length = (size_t)std::max (blocksPerWindow, 1);
    if (blockEnergies.size() < length)
        return windows;

    // Each window summed afresh: a running sum would leave rounding residue (even negative values)
    // in the silence after a loud passage.
    windows.reserve (blockEnergies.size() - length + 1);
    // Five blocks with four per window give two windows, starting at blocks 0 and 1.
    for (size_t start = 0; start + length <= blockEnergies.size(); ++start)
    {
        double sum = 0.0;
        for (size_t i = start; i < start + length; ++i)
            sum += blockEnergies[i];
        windows.push_back (sum / (double)length);
    }
    return windows;
}

std::optional<double> LoudnessGate::integratedLoudness (const std::vector<double>& gatingBlockEnergies)
{
    const auto meanAbove = [&gatingBlockEnergies] (double threshold) -> std::optional<double>
    {
        double sum = 0.0;
        size_t count = 0;
        for (const auto energy : gatingBlockEnergies)
            if (energy > threshold)
            {
                sum += energy;
                ++count;
            }
        if (count == 0)
            return std::nullopt;
        return sum / (double)count;
    };

    const auto absolutelyGated = meanAbove (lufsToEnergy (absoluteGateLufs));
    if (!absolutelyGated)
        return std::nullopt;

    // The stricter gate wins: a first mean of −20 LUFS puts the threshold at −30, but one of −65
    // would put it at −75, so the absolute gate of −70 holds instead.
    const double relativeThreshold = std::max (*absolutelyGated * std::pow (10.0, relativeGateLu / 10.0), lufsToEnergy (absoluteGateLufs));
    const auto gated = meanAbove (relativeThreshold);
    if (!gated)
        return std::nullopt;
    return energyToLufs (*gated);
}
} // namespace quarn::loudness
