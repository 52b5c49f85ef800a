/*
 * Reduces a series of short-term energies to the spread in LU between a low and a high percentile.
 * windowsForRange thins the sliding windows, measureBand gates and sorts energies and picks the
 * two ends, and measure subtracts them. Gating and averaging stay in the energy domain; only the
 * two picked values become LUFS.
 */
#include "quarn/loudness/LoudnessRange.h"

#include "quarn/loudness/LoudnessGate.h"

#include <algorithm>
#include <cmath>

namespace quarn::loudness
{
std::vector<double> LoudnessRange::windowsForRange (const std::vector<double>& shortTermEnergies)
{
    constexpr auto blocksBetweenWindows = (size_t)dsp::LoudnessRules::blocksBetweenRangeWindows;
    std::vector<double> windows;
    for (size_t i = 0; i < shortTermEnergies.size(); i += blocksBetweenWindows)
        windows.push_back (shortTermEnergies[i]);
    return windows;
}

std::optional<double> LoudnessRange::measure (std::vector<double> energies)
{
    const auto band = measureBand (std::move (energies));
    if (!band.has_value())
        return std::nullopt;
    return band->second - band->first;
}

std::optional<std::pair<double, double>> LoudnessRange::measureBand (std::vector<double> energies)
{
    const double absoluteThreshold = LoudnessGate::lufsToEnergy (absoluteGateLufs);
    // The negated comparison also drops NaN energies, which would break the ordering std::sort
    // relies on.
    energies.erase (std::remove_if (energies.begin(), energies.end(), [=] (double e)
                                    { return !(e > absoluteThreshold); }),
                    energies.end());
    if (energies.empty())
        return std::nullopt;

    double sum = 0.0;
    for (const auto energy : energies)
        sum += energy;
    const double relativeThreshold = sum / (double)energies.size() * std::pow (10.0, relativeGateLu / 10.0);

    std::sort (energies.begin(), energies.end());
    const auto first = std::upper_bound (energies.begin(), energies.end(), relativeThreshold);
    const auto count = (size_t)(energies.end() - first);
    // An infinite energy makes the mean, and so the threshold, infinite: then nothing lies above
    // it.
    if (count == 0)
        return std::nullopt;

    // With 21 windows left the ranks are 20 * 0.10 = 2 and 20 * 0.95 = 19; a single window serves
    // as both ends, giving 0 LU.
    const auto at = [&] (double percentile)
    { return *(first + (std::ptrdiff_t)std::lround ((double)(count - 1) * percentile)); };
    return std::make_pair (LoudnessGate::energyToLufs (at (lowPercentile)), LoudnessGate::energyToLufs (at (highPercentile)));
}
} // namespace quarn::loudness
