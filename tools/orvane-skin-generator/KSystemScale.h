#pragma once

#include <vector>

/** The segment layout of the plug-in's K-System meter bar for one metering mode: which levels each
    segment covers, how many units of the segment height it takes and which zone colour it has. It is
    worked out by the same rules as the meter's own bar, so that a printed scale lines up with it. */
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
    /** The zone a level on the K scale (tenths) falls in, by the thresholds of this mode. */
    Zone zoneOfKTenths (int kTenths) const;

private:
    int crestFactorTenths;
    bool isExpanded;
    int redAbove = 40, amberAbove = 0, greenAbove = -300;
    std::vector<Segment> segments;
};
