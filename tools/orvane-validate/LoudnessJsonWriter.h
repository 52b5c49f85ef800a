#pragma once

#include "LoudnessFileMeasurement.h"

/** One file's (or the album's) loudness measures as one JSON object on one line (JSON Lines): file
    (null for the album; the name shown, U+FFFD for each part of it that is not UTF-8), file_bytes
    (the name's exact bytes, %XX-escaped as ArgumentBytes::toEscapedBytes; null for the album),
    sample_rate, channels, seconds, the loudness values, the peaks, overflows and non_finite_samples,
    layout, album, the delivery check, where things happen, the peaks per channel, and error (null
    for a measured file; null too for a value that does not exist). */
class LoudnessJsonWriter
{
public:
    /** The object for one file, ending in a line break. */
    static juce::String format (const LoudnessFileMeasurement::Result& result);

    /** A JSON string literal of the text, quotes included. */
    static juce::String quote (const juce::String& text);
};
