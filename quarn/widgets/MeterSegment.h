#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "quarn/widgets/MeterOrientation.h"

namespace quarn::widgets
{
/** One segment of a MeterBar: a child component that covers one range of levels and draws itself from
    the four levels the bar forwards to it. Message thread only. */
class MeterSegment : public juce::Component
{
public:
    MeterSegment() = default;
    ~MeterSegment() override = default;

    /** Shows a filled-bar level and its peak (dBFS); the marker levels become empty. */
    virtual void setBarLevels (float level, float peak);
    /** Shows a marker level and its peak (dBFS); the bar levels become empty. */
    virtual void setMarkerLevels (float level, float peak);
    /** Shows all four levels (dBFS); repaints only when what the segment draws changes. */
    virtual void setLevels (float barLevel, float barPeak, float markerLevel, float markerPeak) = 0;
    /** The segment's orientation (a MeterOrientation code). */
    virtual int getOrientation() const;
    /** Stores the orientation (a MeterOrientation code) and repaints. */
    virtual void setOrientation (int newOrientation);

protected:
    /** Repaints so that the disabled overlay appears or goes when this segment or a parent changes. */
    void enablementChanged() override;

    int orientation = MeterOrientation::vertical;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterSegment)
};
} // namespace quarn::widgets
