#pragma once

#include "LoudnessPlot.h"

#include "plugin/engine/AverageLevelFiltered.h"
#include "quarn/dsp/TruePeakMeter.h"
#include "quarn/loudness/LoudnessBlockEnergies.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** Collects a file's history for the plot from the samples the loudness measurement decodes, so
    the file is read once and the plot shows exactly what was measured: per 100 ms step the
    momentary and short-term loudness, the largest true peak and K-System average over the channels
    and the overflows; over the whole file the integrated loudness, the loudness range and its band,
    the maximum true peak and the peak-to-loudness ratio. The same meters measure as in the plug-in
    and the loudness tool.

    Threads: one thread feeds it (any one, one at a time); offline, so it allocates as it grows. */
class LoudnessHistoryMeasurement
{
public:
    /** For channels at the sample rate, weighted as the loudness measurement weighs them;
        crestFactor 0/12/14/20, algorithm 0 RMS / 1 ITU-R BS.1770-1. */
    LoudnessHistoryMeasurement (int channels, double sampleRate, const std::vector<double>& channelWeights, int crestFactor, int algorithm);

    /** Takes the next frames of every channel, in file order. */
    void process (const float* const* samples, int frames);

    /** Fills history (its stepSeconds and targetLufs kept) from everything processed. */
    void finish (LoudnessPlot::History& history);

private:
    void processChunk (int length);

    const int channels;
    const double rate;
    const std::vector<double> weights;
    const int crestFactor, algorithm;
    const int samplesPerStep;

    std::vector<quarn::loudness::LoudnessBlockEnergies> energies;
    quarn::dsp::TruePeakMeter truePeak;
    orvane::AverageLevelFiltered average;
    juce::AudioBuffer<float> chunk;
    int samplesInChunk = 0;
    long long position = 0;
    float largestTruePeak = 0.0f;
    std::vector<float> truePeakDbtp, kSystemAverage;
    std::vector<int> overflows;
};
