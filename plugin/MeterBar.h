#pragma once

#include "quarn/widgets/MeterBar.h"

/** The plug-in's level meter: a bar with the K-System scale of the current metering mode. Its
    segments are finer near full scale and coarser towards silence, coloured by the zones of the
    K-System scale, and always 104 scale units long. Message thread only. */
class MeterBar : public quarn::widgets::MeterBar
{
public:
    MeterBar() = default;
    ~MeterBar() override = default;

    /** Resets the bar and appends its whole scale. crestFactor is 0 ("Normal"), 12, 14 or 20 (anything
        else counts as 20); segmentUnit is the length of one scale unit in pixels; segmentColours holds
        red, amber, green and nonlinear at 0 … 3 (missing entries draw transparent). */
    virtual void buildSegments (int crestFactor, bool discreteMeter, bool isExpanded, int newOrientation,
                                int segmentUnit, const juce::Array<juce::Colour>& segmentColours);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterBar)
};
