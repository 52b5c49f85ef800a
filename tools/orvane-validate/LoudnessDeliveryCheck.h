#pragma once

#include "quarn/loudness/LoudnessMeter.h"

#include <juce_core/juce_core.h>

#include <optional>

/** The limits a delivery is checked against (a preset such as EBU R 128, or limits one by one), and
    the verdict, gain to target and largest gain of a measured programme.

    Threads: any; it holds values only. */
class LoudnessDeliveryCheck
{
public:
    /** The limits; an empty one is not checked. */
    struct Limits
    {
        std::optional<double> targetLufs, toleranceLu, maxTruePeakDbtp, maxShortTermLufs;

        /** Whether any limit is set, so that a verdict is given. */
        bool any() const noexcept { return targetLufs || maxTruePeakDbtp || maxShortTermLufs; }
    };

    /** The limits of a preset: "ebu-r128" (−23 LUFS ± 0.5 LU, true peak at most −1 dBTP),
        "ebu-r128-s1" (as ebu-r128, and short-term loudness at most −18 LUFS) or "atsc-a85"
        (−24 LKFS ± 2 LU, true peak at most −2 dBTP); empty for another name. */
    static std::optional<Limits> preset (const juce::String& name);
    /** The preset names, for messages. */
    static juce::String presetNames();

    /** What a programme's measures make of the limits. */
    struct Outcome
    {
        /** Whether a verdict was given (some limit set). */
        bool checked = false;
        bool pass = true;
        /** The limits that failed: "integrated", "true_peak", "short_term". */
        juce::StringArray failed;
        /** target − integrated, in dB; empty without a target or without a loudness. */
        std::optional<double> gainToTargetDb;
        /** The largest gain that keeps the true peak at or under its limit (limit − true peak). */
        std::optional<double> maxGainDb;
    };

    static Outcome evaluate (const Limits& limits, const quarn::loudness::LoudnessMeter::Measures& measures);
};
