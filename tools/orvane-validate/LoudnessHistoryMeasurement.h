#pragma once

#include "LoudnessPlot.h"

/** Reads an audio file once and collects its history for the plot: per 100 ms step the momentary and
    short-term loudness, the largest true peak and K-System average over the channels and the
    overflows; over the whole file the integrated loudness, the loudness range and its band, the
    maximum true peak and the peak-to-loudness ratio. The same meters measure as in the plug-in and
    the loudness tool. Offline, on the calling thread. */
class LoudnessHistoryMeasurement
{
public:
    /** Fills history from the file; crestFactor 0/12/14/20, algorithm 0 RMS / 1 ITU-R BS.1770-1.
        False with a reason when the file cannot be read. */
    static bool measure (const juce::File& file, int crestFactor, int algorithm, LoudnessPlot::History& history, juce::String& error);
};
