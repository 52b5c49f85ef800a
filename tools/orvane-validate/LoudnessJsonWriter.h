#pragma once

#include "LoudnessFileMeasurement.h"

/** One file's loudness measures as one JSON object on one line (JSON Lines), with the keys file
    (the name shown: U+FFFD for each part of it that is not UTF-8), file_bytes (the name's exact
    bytes, %XX-escaped as ArgumentBytes::toEscapedBytes), sample_rate, channels, seconds, integrated_lufs, loudness_range_lu, max_momentary_lufs,
    max_short_term_lufs, max_true_peak_dbtp, max_sample_peak_dbfs, plr_lu, overflows and error
    (null for a measured file; null too for a value that does not exist). */
class LoudnessJsonWriter
{
public:
    /** The object for one file, ending in a line break. */
    static juce::String format (const LoudnessFileMeasurement::Result& result);

    /** A JSON string literal of the text, quotes included. */
    static juce::String quote (const juce::String& text);
};
