#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

/** A picture of a whole file's loudness over time: momentary and short-term loudness, the K-System
    average and the true peak per step, the clipping ceiling, overflows, the target and the
    integrated loudness, the loudness range as a band, the maxima, and the summary figures (with the
    delivery verdict when limits were given) in a title strip.

    Both level axes share one scale: a level of x LUFS and one of x dB sit on the same row, so a curve
    in LUFS and one in dBFS compare at a glance. The axis is fitted to the file (see fitAxis); the
    K scale on the right has its zero on a grid line in every mode. Every label sits in the margin
    column at the right of the plot, at its level, stacked when levels are close, so no curve and no
    other label covers it. Text and line widths scale with the picture. Drawn headless with the
    framework's software renderer; any thread, one picture at a time per call. */
class LoudnessPlot
{
public:
    /** Limits of a delivery check and its verdict, drawn when given. */
    struct Delivery
    {
        /** The preset's name ("ebu-r128"), or empty for limits given one by one. */
        juce::String name;
        double targetLufs = -23.0;
        std::optional<double> toleranceLu, maxTruePeakDbtp, maxShortTermLufs;
        bool pass = true;
        /** The limits that failed, as the verdict names them ("integrated", "true peak", "short-term"). */
        juce::StringArray failed;
    };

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
        /** The delivery check's limits and verdict, when one was asked for. */
        std::optional<Delivery> delivery;
    };

    /** Colours of the curves and lines, shared with the tests that find them by their pixels. */
    struct Palette
    {
        static constexpr juce::uint32 background = 0xff24262a, plotArea = 0xff0b0c0d, grid = 0xff3a3d42;
        static constexpr juce::uint32 text = 0xffe4e6ea, dimText = 0xff9aa0a8;
        static constexpr juce::uint32 momentary = 0xff5a8fd8, shortTerm = 0xffffb43c, kSystemAverage = 0xff5ad87a;
        static constexpr juce::uint32 truePeak = 0xffd85a5a, ceiling = 0xffff3030, overflow = 0xffff00ff;
        static constexpr juce::uint32 target = 0xffffffff, integrated = 0xff38c8e8, rangeBand = 0x3038c8e8;
        /** The K-System average is drawn as a wide translucent band of its colour. */
        static constexpr juce::uint32 kSystemAverageBand = 0x905ad87a;
        static constexpr juce::uint32 toleranceBand = 0x24ffffff, limit = 0xffff8c8c, pass = 0xff5ad87a, fail = 0xffff5050;
        /** The marks of the maximum true peak (a triangle above it) and short-term loudness (a ring). */
        static constexpr juce::uint32 marker = 0xfff0f0a0;
    };

    /** Default picture size in pixels. */
    static constexpr int defaultWidth = 1600, defaultHeight = 900;
    /** Smallest picture: the one at which the title, the axes, the labels and the legend still lie
        apart (the tests check it). */
    static constexpr int minimumWidth = 800, minimumHeight = 450;
    /** Largest picture a side. */
    static constexpr int maximumSide = 8192;

    /** The level axis, in dB (LUFS on the left, dB alike, the K scale on the right). */
    struct Axis
    {
        float top = 5.0f, bottom = -60.0f, gridStep = 5.0f;
    };

    /** The axis fitted to a file: from the highest of +5 and the maximum true peak rounded up to a
        grid line, down to 10 dB under the lowest short-term level above the absolute gate (−70 LUFS),
        rounded down to a grid line, and never under −70; it also holds the target, the integrated
        loudness and the limits. Grid lines every 5 dB for a span up to 50 dB, else every 10. */
    static Axis fitAxis (const History& history);

    /** A label placed in the margin: its box, the level it points at, its text and colour. */
    struct Label
    {
        juce::Rectangle<int> box;
        float level = 0.0f;
        juce::String text;
        juce::uint32 colour = Palette::text;
    };

    /** Where everything goes for a history at a size. */
    struct Layout
    {
        float scale = 1.0f;
        Axis axis;
        juce::Rectangle<int> title, plot, leftScale, kScale, labelColumn, legend;
        std::vector<Label> labels;
        /** The legend's swatches and their texts. */
        std::vector<juce::Rectangle<int>> legendSwatches, legendTexts;

        /** The row of a level in the plot (clamped to the axis). */
        float yFor (float level) const;
    };

    /** Lays the picture out; the size is clamped to the minimum and maximum. */
    static Layout layOut (const History& history, int width, int height);

    /** Renders the history at the given size (clamped to the minimum and maximum). */
    static juce::Image render (const History& history, int width = defaultWidth, int height = defaultHeight);
    /** Renders into a PNG file; false with a reason when it cannot be written. */
    static bool writePng (const History& history, const juce::File& file, int width, int height, juce::String& error);

    /** Whether the history holds any level above the floor (a silent file holds none). */
    static bool holdsSignal (const History& history);
};
