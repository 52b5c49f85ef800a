#pragma once

#include "quarn/widgets/MeterSegment.h"

namespace quarn::widgets
{
/** A segment drawn as a partly filled bar (lit part in the segment colour, unlit part dimmed), with
    two-pixel markers for a second level and for both peaks. Message thread only. */
class MeterSegmentContinuous : public MeterSegment
{
public:
    MeterSegmentContinuous() = default;
    ~MeterSegmentContinuous() override = default;

    /** Sets the levels (dBFS) the segment covers; nextPixelRange is the dB per pixel of the segment
        above, half of which extends this segment's upper edge for markers. Returns the upper threshold. */
    virtual float setThresholdAndRange (float lowerThreshold, float thresholdRange, float nextPixelRange, bool isTopSegment);
    /** Sets the lit colour (the unlit one is it at a fifth of its brightness) and the peak marker colour. */
    virtual void setColours (const juce::Colour& segmentColour, const juce::Colour& peakMarkerColour);

    void setLevels (float barLevel, float barPeak, float markerLevel, float markerPeak) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Bottom of the segment's range, in dBFS. */
    float getLowerThreshold() const { return lowerThreshold; }
    /** Top of the segment's range, in dBFS. */
    float getUpperThreshold() const { return upperThreshold; }
    /** Levels in [upper threshold, this) show their markers at the segment's upper edge, in dBFS. */
    float getEdgeThreshold() const { return edgeThreshold; }
    /** The filled-bar level against this segment: -1 not in it, 0 … 1 inside it. */
    float getBarFraction() const { return barFraction; }
    /** The bar's peak against this segment: -1 not in it, 0 … 1 inside, 2 just above its upper edge. */
    float getBarPeakFraction() const { return barPeakFraction; }
    /** The marker level against this segment, as getBarPeakFraction. */
    float getMarkerFraction() const { return markerFraction; }
    /** The marker's peak against this segment, as getBarPeakFraction. */
    float getMarkerPeakFraction() const { return markerPeakFraction; }
    /** The unlit colour. */
    juce::Colour getDimColour() const { return dimColour; }

protected:
    /** Draws the lit and the unlit part for a bar fraction (values below 0 draw it all unlit). */
    virtual void drawBar (juce::Graphics& g, float fraction);
    /** Draws a two-pixel marker for a fraction (nothing below 0; 2 draws it at the upper edge). */
    virtual void drawMarker (juce::Graphics& g, const juce::Colour& colour, float fraction);

private:
    float toFraction (float level) const;
    float toMarkerFraction (float level) const;
    int pixelsAlongAxis() const;
    bool isLitFromStart() const;

    float lowerThreshold = meterEmptyLevelDecibel;
    float upperThreshold = meterEmptyLevelDecibel + 1.0f;
    float thresholdRange = 1.0f;
    float edgeThreshold = meterEmptyLevelDecibel + 1.0f;
    juce::Colour segmentColour;
    juce::Colour dimColour;
    juce::Colour peakMarkerColour;
    juce::Colour disabledOverlay = juce::Colours::black.brighter (0.15f).withAlpha (0.6f);
    int lastX = -1;
    int lastY = -1;
    float barFraction = 0.0f;
    float barPeakFraction = 0.0f;
    float markerFraction = 0.0f;
    float markerPeakFraction = 0.0f;
    bool isTopSegment = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterSegmentContinuous)
};
} // namespace quarn::widgets
