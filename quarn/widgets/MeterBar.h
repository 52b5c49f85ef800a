#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "quarn/widgets/MeterSegment.h"

namespace quarn::widgets
{
/** A segmented level meter: owns a column (or row) of MeterSegment children stacked along one axis and
    forwards four levels (dBFS) to all of them. The owner decides the segments; the bar lays them out in
    one of four orientations (MeterOrientation) and sizes itself to them. Message thread only. */
class MeterBar : public juce::Component
{
public:
    /** An empty vertical bar (the state resetBar leaves). */
    MeterBar();
    ~MeterBar() override;

    //==============================================================================
    /** Deletes every segment and returns to an empty vertical bar with segment width 10 and empty levels. */
    virtual void resetBar();
    /** Takes ownership of a segment and places it after the others: segmentHeight pixels along the axis,
        spacingBefore pixels after the previous segment (negative values overlap). */
    virtual void appendSegment (MeterSegment* segment, int segmentHeight, int spacingBefore);
    /** Appends an LED-like segment for [lowerThreshold, lowerThreshold + thresholdRange) dBFS with the
        given afterglow weights (retainWeight 0: no afterglow). */
    virtual void appendDiscreteSegment (float lowerThreshold, float thresholdRange, float retainWeight, float newWeight,
                                        bool isTopSegment, int segmentHeight, int spacingBefore,
                                        const juce::Colour& segmentColour, const juce::Colour& peakMarkerColour);
    /** Appends a filled-bar segment for [lowerThreshold, lowerThreshold + thresholdRange) dBFS;
        nextPixelRange is the dB per pixel of the segment above. A top segment loses its top row. */
    virtual void appendContinuousSegment (float lowerThreshold, float thresholdRange, float nextPixelRange,
                                          bool isTopSegment, int segmentHeight, int spacingBefore,
                                          const juce::Colour& segmentColour, const juce::Colour& peakMarkerColour);

    //==============================================================================
    /** The current orientation (a MeterOrientation code). */
    virtual int getOrientation() const;
    /** Lays the segments out in another orientation (a MeterOrientation code), keeping their order. */
    virtual void setOrientation (int newOrientation);
    /** Keeps the bar's axis and chooses whether it is lit from the far end. */
    virtual void setInverted (bool inverted);
    /** True when the segments are laid out from the far end of the axis. */
    virtual bool hasReversedOrder() const;
    /** The size newly appended segments get across the axis, in pixels. */
    virtual int getSegmentWidth() const;
    /** Sets the bar's and every segment's size across the axis, in pixels, and resizes the bar. */
    virtual void setSegmentWidth (int width);

    //==============================================================================
    /** Shows a filled-bar level and its peak (dBFS) in every segment (markers become empty there);
        does nothing when both equal the last ones. */
    virtual void setBarLevels (float level, float peak);
    /** Shows a marker level and its peak (dBFS) in every segment (the bar levels become empty there);
        does nothing when both equal the last ones. */
    virtual void setMarkerLevels (float level, float peak);
    /** Shows all four levels (dBFS) in every segment; does nothing when all equal the last ones. */
    virtual void setLevels (float barLevel, float barPeak, float markerLevel, float markerPeak);

    //==============================================================================
    /** Number of segments. */
    int getNumSegments() const { return segments.size(); }
    /** The segment at an append index, or nullptr. */
    MeterSegment* getSegment (int index) const { return segments[index]; }
    /** The bar's size along its axis, in pixels: all segment lengths plus the spacings between them. */
    int getBarLength() const { return barLength; }
    /** The bar's size across its axis, in pixels (0 until setSegmentWidth). */
    int getBarWidth() const { return barWidth; }

    void paint (juce::Graphics& g) override;
    /** Keeps the bar at (bar width × bar length), transposed when horizontal. */
    void resized() override;

private:
    void deleteSegments();
    void refreshSize();
    void repositionSegments();

    float barLevel = meterEmptyLevelDecibel;
    float barPeak = meterEmptyLevelDecibel;
    float markerLevel = meterEmptyLevelDecibel;
    float markerPeak = meterEmptyLevelDecibel;
    int barWidth = 0;
    int barLength = 0;
    int segmentWidth = 10;
    bool isVertical = true;
    bool reversedOrder = false;
    int orientation = MeterOrientation::vertical;
    juce::Array<int> spacings;
    juce::OwnedArray<MeterSegment> segments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterBar)
};
} // namespace quarn::widgets
