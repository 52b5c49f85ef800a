#pragma once

#include "quarn/dsp/LoudnessRules.h"

#include <optional>
#include <utility>
#include <vector>

namespace quarn::loudness
{
/** Loudness range after EBU Tech 3342: the spread between the 10th and the 95th percentile of the
    short-term (3 s) loudness, over the short-term values above the absolute gate of −70 LUFS and
    the relative gate 20 LU below the mean energy of those. Percentiles are taken as the nearest
    rank of the sorted values.
*/
class LoudnessRange
{
public:
    static constexpr double absoluteGateLufs = dsp::LoudnessRules::rangeAbsoluteGateLufs;
    static constexpr double relativeGateLu = dsp::LoudnessRules::rangeRelativeGateLu;
    static constexpr double lowPercentile = dsp::LoudnessRules::rangeLowPercentile;
    static constexpr double highPercentile = dsp::LoudnessRules::rangeHighPercentile;

    /** The loudness range in LU of the short-term windows' energies (see LoudnessGate for the energy);
        none when no window passes the gates. */
    static std::optional<double> measure (std::vector<double> shortTermEnergies);
    /** The short-term windows the range is measured from: one a second (overlapping by 2 s, as
        Tech 3342 allows and libebur128 does), every tenth of the 100 ms sliding windows. */
    static std::vector<double> windowsForRange (const std::vector<double>& shortTermEnergies);
    /** The low and high ends of the range in LUFS (the 10th and 95th percentiles); none as for measure. */
    static std::optional<std::pair<double, double>> measureBand (std::vector<double> shortTermEnergies);
};
} // namespace quarn::loudness
