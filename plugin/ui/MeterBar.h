#pragma once

#include "quarn/widgets/MeterBar.h"

#include <vector>

namespace orvane
{

/** The plug-in's level meter: a bar with the K-System scale of the current metering mode. Its
    segments are finer near full scale and coarser towards silence, coloured by the zones of the
    K-System scale, and always 104 scale units long. Message thread only. */
class MeterBar : public quarn::widgets::MeterBar
{
public:
    /** Zone colour indices, as in the colours handed to buildSegments. */
    enum Zone
    {
        redZone = 0,
        amberZone = 1,
        greenZone = 2,
        nonlinearZone = 3
    };

    /** One segment of a scale; levels in integer tenths of a dB relative to full scale. */
    struct ScaleSegment
    {
        int upperTenths;
        int lowerTenths;
        int units;
        Zone zone;
        /** The highest segment of a normal scale, which also shows everything above 0 dBFS. */
        bool isTopSegment;
    };

    /** Scale units of every scale, in all modes. */
    static constexpr int scaleUnits = 104;

    MeterBar() = default;
    ~MeterBar() override = default;

    /** Resets the bar and appends its whole scale. crestFactor is 0 ("Normal"), 12, 14 or 20 (anything
        else counts as 20); segmentUnit is the length of one scale unit in pixels; segmentColours holds
        red, amber, green and nonlinear at 0 … 3 (missing entries draw transparent). */
    virtual void buildSegments (int crestFactor, bool discreteMeter, bool isExpanded, int newOrientation,
                                int segmentUnit, const juce::Array<juce::Colour>& segmentColours);

    /** The segments of a metering mode's scale, highest first: the table buildSegments appends, for
        anything else that must line up with the bars (printed scales). */
    static std::vector<ScaleSegment> scaleOf (int crestFactor, bool isExpanded);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterBar)
};
} // namespace orvane
