#pragma once

#include <vector>

/** The segment layout of the plug-in's K-System meter bar for one metering mode: which levels each
    segment covers, how many units of the segment height it takes and which zone colour it has. It is
    read off a bar built by the plug-in's own MeterBar, so that a printed scale cannot drift from it. */
class KSystemScale
{
public:
    /** Zone colour indices, as in the skin's colour settings. */
    enum Zone
    {
        red = 0,
        amber = 1,
        green = 2,
        nonlinear = 3
    };

    /** One segment, highest first; levels in tenths of a dB relative to full scale. */
    struct Segment
    {
        int upperTenths;
        int lowerTenths;
        int heightUnits;
        Zone zone;
    };

    /** The scale of a metering mode (crest factor 0, 12, 14 or 20; others count as 20). */
    KSystemScale (int crestFactor, bool isExpanded);

    /** The segments from the top of the bar down. */
    const std::vector<Segment>& getSegments() const { return segments; }
    /** The crest factor in tenths of a dB (0 for "Normal"). */
    int getCrestFactorTenths() const { return crestFactorTenths; }
    /** True for the expanded scale around the reference level. */
    bool getIsExpanded() const { return isExpanded; }
    /** The sum of all segment heights in units (104 in every mode). */
    int getTotalUnits() const;
    /** The zone of the level at the lower end of segment i (the colour the bar turns as it reaches it);
        i = -1 is the top of the bar. */
    Zone zoneAtBoundary (int segmentIndex) const;

private:
    int crestFactorTenths;
    bool isExpanded;
    std::vector<Segment> segments;
};
