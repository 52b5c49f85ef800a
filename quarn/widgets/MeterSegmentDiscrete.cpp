#include "quarn/widgets/MeterSegmentDiscrete.h"

namespace quarn::widgets
{
namespace
{
/** Below this previous brightness the afterglow is over and the cell takes its target directly. */
constexpr float afterglowEndBrightness = 0.001f;
/** Fill brightness factor: unlit base plus the share that follows the cell's brightness. */
constexpr float fillBaseBrightness = 0.2f;
constexpr float fillLitBrightness = 0.8f;
/** Inner border brightness factor, likewise. */
constexpr float borderBaseBrightness = 0.25f;
constexpr float borderLitBrightness = 0.7f;
} // namespace

MeterSegmentDiscrete::MeterSegmentDiscrete (float retainWeightToUse, float newWeightToUse) :
    retainWeight (retainWeightToUse),
    newWeight (newWeightToUse)
{
}

float MeterSegmentDiscrete::setThresholdAndRange (float newLowerThreshold, float newThresholdRange, bool newIsTopSegment)
{
    lowerThreshold = newLowerThreshold;
    thresholdRange = newThresholdRange;
    isTopSegment = newIsTopSegment;
    upperThreshold = lowerThreshold + thresholdRange;
    peakOn = false;
    return upperThreshold;
}

void MeterSegmentDiscrete::setColours (const juce::Colour& newSegmentColour, const juce::Colour& newPeakMarkerColour)
{
    segmentColour = newSegmentColour;
    peakMarkerColour = newPeakMarkerColour;
    repaint();
}

float MeterSegmentDiscrete::targetBrightness (float barLevel, float markerLevel) const
{
    const bool hasAfterglow = retainWeight > 0.0f;

    // With afterglow only the cell holding the level lights (a dot display); without it every cell
    // below the level is fully lit and the one holding it partly.
    if (barLevel >= upperThreshold)
        return (hasAfterglow && !isTopSegment) ? 0.0f : 1.0f;
    if (markerLevel >= lowerThreshold && markerLevel < upperThreshold)
        return 1.0f;
    if (barLevel < lowerThreshold)
        return 0.0f;
    if (hasAfterglow)
        return 1.0f;
    return (barLevel - lowerThreshold) / thresholdRange;
}

void MeterSegmentDiscrete::setLevels (float barLevel, float barPeak, float markerLevel, float markerPeak)
{
    float newBrightness = targetBrightness (barLevel, markerLevel);

    if (retainWeight > 0.0f && brightness > afterglowEndBrightness)
        newBrightness = juce::jmin (1.0f, newBrightness * newWeight + retainWeight * brightness);

    const auto isInRange = [this] (float level)
    { return level >= lowerThreshold && level < upperThreshold; };

    const bool newPeakOn = isTopSegment ? (barPeak >= lowerThreshold || markerPeak >= lowerThreshold)
                                        : (isInRange (barPeak) || isInRange (markerPeak));

    if (newBrightness == brightness && newPeakOn == peakOn)
        return;

    brightness = newBrightness;
    peakOn = newPeakOn;
    repaint();
}

void MeterSegmentDiscrete::paint (juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();

    g.setColour (segmentColour.withMultipliedBrightness (fillBaseBrightness + fillLitBrightness * brightness));
    g.fillRect (2, 2, width - 4, height - 4);

    g.setColour (segmentColour.withMultipliedBrightness (borderBaseBrightness + borderLitBrightness * brightness));
    g.drawRect (1, 1, width - 2, height - 2, 1);

    if (peakOn)
    {
        g.setColour (peakMarkerColour);
        g.drawRect (0, 0, width, height, 1);
    }

    if (!isEnabled())
        g.fillAll (disabledOverlay);
}
} // namespace quarn::widgets
