#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

/** A picture of a whole file's loudness over time: momentary and short-term loudness, the K-System
    average and the true peak per step, the clipping ceiling, overflows, the target and the
    integrated loudness, the loudness range as a band, and the summary figures in a title strip.

    Both level axes share one scale: a level of x LUFS and one of x dB sit on the same row, so a curve
    in LUFS and one in dBFS compare at a glance. Grid lines lie every 5 dB, labelled on the left in
    LUFS and on the right in dB. Drawn headless with the framework's software renderer. */
class LoudnessPlot
{
public:
    /** One file's history, one value per step; a missing value (silence, the first 3 s of the
        short-term loudness) is NaN. */
    struct History
    {
        juce::String fileName;
        double seconds = 0.0;
        double stepSeconds = 0.1;
        std::vector<float> momentaryLufs, shortTermLufs, truePeakDbtp;
        /** The K-System average as the meter shows it, in dB on its own scale (0 = the K reference). */
        std::vector<float> kSystemAverage;
        /** Overflows counted in each step. */
        std::vector<int> overflows;
        /** 20, 14 or 12 for K-20/K-14/K-12, 0 for full scale; the averaging's name ("RMS", "ITU-R BS.1770-1"). */
        int crestFactor = 20;
        juce::String averagingName;
        std::optional<double> integratedLufs, loudnessRangeLu, rangeLowLufs, rangeHighLufs, maxTruePeakDbtp, plrLu;
        double targetLufs = -23.0;
    };

    /** Colours of the curves and lines, shared with the tests that find them by their pixels. */
    struct Palette
    {
        static constexpr juce::uint32 background = 0xff24262a, plotArea = 0xff0b0c0d, grid = 0xff3a3d42;
        static constexpr juce::uint32 text = 0xffe4e6ea, dimText = 0xff9aa0a8;
        static constexpr juce::uint32 momentary = 0xff5a8fd8, shortTerm = 0xffffb43c, kSystemAverage = 0xff5ad87a;
        static constexpr juce::uint32 truePeak = 0xffd85a5a, ceiling = 0xffff3030, overflow = 0xffff00ff;
        static constexpr juce::uint32 target = 0xffffffff, integrated = 0xff38c8e8, rangeBand = 0x3038c8e8;
    };

    /** Default picture size in pixels. */
    static constexpr int defaultWidth = 1600, defaultHeight = 900;
    /** Smallest picture that still holds the strips and the axes. */
    static constexpr int minimumWidth = 400, minimumHeight = 300;
    /** Levels shown, in dB (LUFS on the left axis, dB on the right); lower values sit on the floor. */
    static constexpr float topLevel = 5.0f, bottomLevel = -60.0f, gridStep = 5.0f;

    /** Renders the history at the given size (clamped to the minimum). */
    static juce::Image render (const History& history, int width = defaultWidth, int height = defaultHeight);
    /** Renders into a PNG file; false with a reason when it cannot be written. */
    static bool writePng (const History& history, const juce::File& file, int width, int height, juce::String& error);

    /** Whether the history holds any level above the floor (a silent file holds none). */
    static bool holdsSignal (const History& history);
};
