#pragma once

#include "quarn/dsp/LoudnessRules.h"

#include <optional>
#include <vector>

namespace quarn::loudness
{
/** Integrated loudness after ITU-R BS.1770-4 with the gating of EBU R 128: the mean energy of the
    400 ms gating blocks (overlapping by 75 %) that lie above the absolute gate of −70 LUFS and
    above the relative gate, 10 LU below the mean of the blocks that pass the absolute gate.

    Energies here are channel-weighted mean squares (the sum over channels of weight × K-weighted
    mean square); loudness in LUFS is −0.691 + 10·log10 (energy).
*/
class LoudnessGate
{
public:
    static constexpr double absoluteGateLufs = dsp::LoudnessRules::integratedAbsoluteGateLufs;
    static constexpr double relativeGateLu = dsp::LoudnessRules::integratedRelativeGateLu;

    /** Loudness in LUFS of an energy; minus infinity for 0 (dsp::LoudnessRules). */
    static double energyToLufs (double energy) noexcept { return dsp::LoudnessRules::energyToLufs (energy); }
    /** The energy of a loudness in LUFS (dsp::LoudnessRules). */
    static double lufsToEnergy (double lufs) noexcept { return dsp::LoudnessRules::lufsToEnergy (lufs); }

    /** The mean of every run of blocksPerWindow consecutive blocks, stepping by one block (empty when
        there are fewer blocks): 4 blocks of 100 ms give the momentary windows, 30 the short-term ones. */
    static std::vector<double> slidingWindowEnergies (const std::vector<double>& blockEnergies, int blocksPerWindow);

    /** The integrated loudness in LUFS of the gating blocks' energies; none when no block passes the gates. */
    static std::optional<double> integratedLoudness (const std::vector<double>& gatingBlockEnergies);
};
} // namespace quarn::loudness
