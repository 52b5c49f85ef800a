#pragma once

#include <juce_core/juce_core.h>

namespace orvane
{
/** How the validation report writes its mode names, values and times. Pure functions: any thread
    (the report writer's thread formats with them, the audio thread never does). */
struct ValidationReportFormat
{
    /** The mode name of a K-System number: "K-20", "K-14", "K-12", else "NORM". */
    static juce::String modeNameFor (int crestFactor);
    /** A value with two decimals and its sign: -3.20, +0.00, -0.00, +12.35. */
    static juce::String formatSignedValue (float value);
    /** A time in seconds as mm:ss.mmm (00:00.000 for a time that is not a finite number). */
    static juce::String formatTimecode (float seconds);
};
} // namespace orvane
