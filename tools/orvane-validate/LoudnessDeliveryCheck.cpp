/*
 * Turns preset names into limits and compares a programme's measures with them. evaluate looks
 * only at the limits that are set, so a preset and limits given one by one are handled alike. It
 * keeps no state; what it finds goes into the returned Outcome.
 */
#include "LoudnessDeliveryCheck.h"

std::optional<LoudnessDeliveryCheck::Limits> LoudnessDeliveryCheck::preset (const juce::String& name)
{
    Limits limits;
    if (name == "ebu-r128" || name == "ebu-r128-s1")
    {
        limits.targetLufs = -23.0;
        limits.toleranceLu = 0.5;
        limits.maxTruePeakDbtp = -1.0;
        if (name == "ebu-r128-s1")
            limits.maxShortTermLufs = -18.0;
        return limits;
    }
    if (name == "atsc-a85")
    {
        limits.targetLufs = -24.0;
        limits.toleranceLu = 2.0;
        limits.maxTruePeakDbtp = -2.0;
        return limits;
    }
    return std::nullopt;
}

juce::String LoudnessDeliveryCheck::presetNames()
{
    return "ebu-r128, ebu-r128-s1 or atsc-a85";
}

LoudnessDeliveryCheck::Outcome LoudnessDeliveryCheck::evaluate (const Limits& limits, const quarn::loudness::LoudnessMeter::Measures& measures)
{
    Outcome outcome;
    outcome.checked = limits.any();
    // Without limits pass keeps its default of true, so checked is what tells an unchecked
    // programme from one that passed.
    if (!outcome.checked)
        return outcome;

    // A limit is compared with the value as measured, not as printed; a value that does not exist
    // (the loudness of silence) fails a target, as it cannot be brought to it, and passes a maximum.
    if (limits.targetLufs)
    {
        // Without a tolerance the loudness must equal the target exactly. For −23 ± 0.5, a
        // measured −22.4 is 0.6 away and fails, with a gain of −0.6 dB.
        const double tolerance = limits.toleranceLu.value_or (0.0);
        if (!measures.integratedLufs || std::abs (*measures.integratedLufs - *limits.targetLufs) > tolerance)
            outcome.failed.add ("integrated");
        if (measures.integratedLufs)
            outcome.gainToTargetDb = *limits.targetLufs - *measures.integratedLufs;
    }
    if (limits.maxTruePeakDbtp)
    {
        if (measures.maxTruePeakDbtp && *measures.maxTruePeakDbtp > *limits.maxTruePeakDbtp)
            outcome.failed.add ("true_peak");
        // Set whether or not the peak passes: limit −1 and peak −3 leave 2 dB, and a peak over the
        // limit gives a negative gain.
        if (measures.maxTruePeakDbtp)
            outcome.maxGainDb = *limits.maxTruePeakDbtp - *measures.maxTruePeakDbtp;
    }
    if (limits.maxShortTermLufs && measures.maxShortTermLufs && *measures.maxShortTermLufs > *limits.maxShortTermLufs)
        outcome.failed.add ("short_term");
    outcome.pass = outcome.failed.isEmpty();
    return outcome;
}
