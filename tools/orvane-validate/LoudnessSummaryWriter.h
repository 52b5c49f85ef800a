#pragma once

#include "LoudnessFileMeasurement.h"

/** The readable block of one file's loudness measures: its name, then one line each for the
    format, the loudness values, the peaks and the overflows (or its error). */
class LoudnessSummaryWriter
{
public:
    /** The block for one file, every line ending in a line break. */
    static juce::String format (const LoudnessFileMeasurement::Result& result);
};
