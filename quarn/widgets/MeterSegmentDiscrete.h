#pragma once

#include "quarn/widgets/MeterSegment.h"

namespace quarn::widgets
{
/** An LED-like segment: the whole cell lights with a brightness that follows the level (optionally
    with an afterglow), and a peak inside its range shows as a border. Message thread only. */
class MeterSegmentDiscrete : public MeterSegment
{
public:
    /** retainWeight is the weight of the previous brightness (0 switches the afterglow off, and every
        cell below the level is then fully lit); newWeight that of the new one while it glows. */
    MeterSegmentDiscrete (float retainWeight, float newWeight);
    ~MeterSegmentDiscrete() override = default;

    /** Sets the levels (dBFS) the cell covers and clears its peak border. Returns the upper threshold. */
    virtual float setThresholdAndRange (float lowerThreshold, float thresholdRange, bool isTopSegment);
    /** Sets the cell's base colour and the colour of its peak border. */
    virtual void setColours (const juce::Colour& segmentColour, const juce::Colour& peakMarkerColour);

    void setLevels (float barLevel, float barPeak, float markerLevel, float markerPeak) override;

    void paint (juce::Graphics& g) override;

    /** How far the cell is lit, 0 … 1. */
    float getBrightness() const { return brightness; }
    /** True while the peak border is shown. */
    bool isPeakOn() const { return peakOn; }
    /** Bottom of the cell's range, in dBFS. */
    float getLowerThreshold() const { return lowerThreshold; }
    /** Top of the cell's range, in dBFS. */
    float getUpperThreshold() const { return upperThreshold; }

private:
    float targetBrightness (float barLevel, float markerLevel) const;

    float lowerThreshold = meterEmptyLevelDecibel;
    float upperThreshold = meterEmptyLevelDecibel + 1.0f;
    float thresholdRange = 1.0f;
    juce::Colour segmentColour;
    juce::Colour peakMarkerColour;
    juce::Colour disabledOverlay = juce::Colours::black.brighter (0.15f).withAlpha (0.6f);
    float brightness = 0.0f;
    float retainWeight;
    float newWeight;
    bool peakOn = false;
    bool isTopSegment = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterSegmentDiscrete)
};
} // namespace quarn::widgets
