#include "plugin/ui/MeterBar.h"

namespace orvane
{

namespace
{
/** Everything is worked in integer tenths of a decibel, so that segment borders are exact. */
float tenthsToDecibel (int tenths)
{
    return (float)(tenths / 10.0);
}

/** The layout of one metering mode's scale, in tenths of a decibel on its K-System scale. */
struct ScaleLayout
{
    int crestTenths;
    int numberOfSegments;
    /** Segments whose upper end lies above this are 0.5 dB and one unit long. */
    int fineBoundary;
    /** ... above this, 1 dB and two units. */
    int oneDecibelBoundary;
    /** ... above this, 6 dB and three units; below it, 10 dB. */
    int sixDecibelBoundary;
    /** Zone colours: red above the first, amber above the second, green above the third. */
    int redAbove, amberAbove, greenAbove;
    /** Units of the last, 10 dB segment. */
    int lastSegmentUnits;
    /** Units of the other 10 dB segments. */
    int tenDecibelUnits;
};

ScaleLayout layoutOf (int crestFactor)
{
    switch (crestFactor)
    {
        case 0:
            return {0, 48, -20, -400, -400, -100, -180, -400, 4, 4};
        case 12:
            return {120, 50, 100, -300, -300, 40, 0, -300, 5, 3};
        case 14:
            return {140, 51, 120, -300, -300, 40, 0, -300, 4, 3};
        default:
            return {200, 51, 180, -240, -300, 40, 0, -240, 4, 3};
    }
}

/** Length in tenths of a decibel of the expanded scale's segments. */
constexpr int expandedSegmentTenths = 1;
/** Units of the expanded scale's segments. */
constexpr int expandedSegmentUnits = 2;
/** Segments of the expanded scale in every mode. */
constexpr int expandedNumberOfSegments = 52;
} // namespace

std::vector<MeterBar::ScaleSegment> MeterBar::scaleOf (int crestFactor, bool isExpanded)
{
    const ScaleLayout layout = layoutOf (crestFactor);
    const int crest = layout.crestTenths;
    const int numberOfSegments = isExpanded ? expandedNumberOfSegments : layout.numberOfSegments;

    // The expanded scale starts 4.5 dB above the reference level ("Normal": at -17.5 dBFS).
    int top = 0;
    if (isExpanded)
        top = crest > 50 ? 45 - crest : -175;

    std::vector<ScaleSegment> scale;
    scale.reserve ((size_t)numberOfSegments);

    for (int i = 0; i < numberOfSegments; ++i)
    {
        const int k = top + crest; // the segment's upper end on the K scale
        const bool isLast = (i == numberOfSegments - 1);

        int range;
        int units;
        if (isExpanded)
        {
            range = expandedSegmentTenths;
            units = expandedSegmentUnits;
        }
        else if (k > layout.fineBoundary)
        {
            range = 5;
            units = 1;
        }
        else if (k > layout.oneDecibelBoundary)
        {
            range = 10;
            units = 2;
        }
        else if (k > layout.sixDecibelBoundary)
        {
            range = 60;
            units = 3;
        }
        else
        {
            range = 100;
            units = isLast ? layout.lastSegmentUnits : layout.tenDecibelUnits;
        }

        Zone zone = nonlinearZone;
        if (k > layout.redAbove)
            zone = redZone;
        else if (k > layout.amberAbove)
            zone = amberZone;
        else if (k > layout.greenAbove)
            zone = greenZone;

        scale.push_back ({top, top - range, units, zone, i == 0 && !isExpanded});
        top -= range;
    }

    return scale;
}

void MeterBar::buildSegments (int crestFactor, bool discreteMeter, bool isExpanded, int newOrientation,
                              int segmentUnit, const juce::Array<juce::Colour>& segmentColours)
{
    resetBar();

    const juce::Colour peakMarkerColour = juce::Colours::white;
    float previousDecibelPerPixel = 0.0f;

    for (const auto& segment : scaleOf (crestFactor, isExpanded))
    {
        const int range = segment.upperTenths - segment.lowerTenths;
        const juce::Colour colour = segment.zone < segmentColours.size() ? segmentColours[segment.zone]
                                                                         : juce::Colours::transparentBlack;

        if (discreteMeter)
        {
            // Each cell is one pixel taller than its share and overlaps the previous one by a pixel, so
            // neighbouring cells share their border line. No afterglow.
            appendDiscreteSegment (tenthsToDecibel (segment.lowerTenths), tenthsToDecibel (range), 0.0f, 1.0f,
                                   segment.isTopSegment, segment.units * segmentUnit + 1, -1, colour, peakMarkerColour);
        }
        else
        {
            // nextPixelRange is the dB per pixel of the segment above: a marker on a border shows on both sides.
            appendContinuousSegment (tenthsToDecibel (segment.lowerTenths), tenthsToDecibel (range),
                                     previousDecibelPerPixel, segment.isTopSegment, segment.units * segmentUnit, 0,
                                     colour, peakMarkerColour);
        }

        const int pixels = segment.units * segmentUnit;
        previousDecibelPerPixel = pixels > 0 ? tenthsToDecibel (range) / (float)pixels : 0.0f;
    }

    setOrientation (newOrientation);
}
} // namespace orvane
