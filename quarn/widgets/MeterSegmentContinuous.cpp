#include "quarn/widgets/MeterSegmentContinuous.h"

#include <cmath>

namespace quarn::widgets
{
namespace
{
/** Marks a level that lies outside the segment. */
constexpr float notInSegment = -1.0f;
/** Marks a level just above the segment (within half a pixel of the next one). */
constexpr float atUpperEdge = 2.0f;
/** Brightness factor of the unlit part. */
constexpr float dimBrightness = 0.2f;

int roundHalfAwayFromZero (float value)
{
    return (int)std::lround (value);
}
} // namespace

float MeterSegmentContinuous::setThresholdAndRange (float newLowerThreshold, float newThresholdRange, float nextPixelRange, bool newIsTopSegment)
{
    lowerThreshold = newLowerThreshold;
    thresholdRange = newThresholdRange;
    isTopSegment = newIsTopSegment;
    upperThreshold = lowerThreshold + thresholdRange;
    edgeThreshold = upperThreshold + 0.5f * nextPixelRange;
    return upperThreshold;
}

void MeterSegmentContinuous::setColours (const juce::Colour& newSegmentColour, const juce::Colour& newPeakMarkerColour)
{
    segmentColour = newSegmentColour;
    peakMarkerColour = newPeakMarkerColour;
    dimColour = segmentColour.withMultipliedBrightness (dimBrightness);
    repaint();
}

float MeterSegmentContinuous::toFraction (float level) const
{
    if (level < lowerThreshold)
        return notInSegment;
    if (level < upperThreshold)
        return (level - lowerThreshold) / thresholdRange;
    return 1.0f;
}

float MeterSegmentContinuous::toMarkerFraction (float level) const
{
    if (level < lowerThreshold)
        return notInSegment;
    if (level < upperThreshold)
        return (level - lowerThreshold) / thresholdRange;
    if (isTopSegment)
        return 1.0f;
    if (level < edgeThreshold)
        return atUpperEdge;
    return notInSegment;
}

void MeterSegmentContinuous::setLevels (float barLevel, float barPeak, float markerLevel, float markerPeak)
{
    const float newBarFraction = toFraction (barLevel);
    const float newBarPeakFraction = toMarkerFraction (barPeak);
    const float newMarkerFraction = toMarkerFraction (markerLevel);
    const float newMarkerPeakFraction = toMarkerFraction (markerPeak);

    if (newBarFraction == barFraction && newBarPeakFraction == barPeakFraction && newMarkerFraction == markerFraction && newMarkerPeakFraction == markerPeakFraction)
        return;

    barFraction = newBarFraction;
    barPeakFraction = newBarPeakFraction;
    markerFraction = newMarkerFraction;
    markerPeakFraction = newMarkerPeakFraction;
    repaint();
}

void MeterSegmentContinuous::resized()
{
    lastX = getWidth() - 1;
    lastY = getHeight() - 1;
}

int MeterSegmentContinuous::pixelsAlongAxis() const
{
    const bool vertical = orientation == MeterOrientation::vertical || orientation == MeterOrientation::verticalInverted;
    return vertical ? lastY : lastX;
}

bool MeterSegmentContinuous::isLitFromStart() const
{
    // The axis runs from the segment's top (or left) pixel to its last one; orientations 1 and 2 count
    // the level from the far end, 0 and 3 from the start.
    return orientation == MeterOrientation::horizontal || orientation == MeterOrientation::verticalInverted;
}

void MeterSegmentContinuous::paint (juce::Graphics& g)
{
    drawBar (g, barFraction);

    if (markerFraction >= 0.0f)
        drawMarker (g, segmentColour, markerFraction);
    if (barPeakFraction >= 0.0f)
        drawMarker (g, peakMarkerColour, barPeakFraction);
    if (markerPeakFraction >= 0.0f)
        drawMarker (g, peakMarkerColour, markerPeakFraction);

    if (!isEnabled())
        g.fillAll (disabledOverlay);
}

void MeterSegmentContinuous::drawBar (juce::Graphics& g, float fraction)
{
    if (orientation < MeterOrientation::horizontal || orientation > MeterOrientation::verticalInverted)
        return;

    const float clipped = juce::jmax (0.0f, fraction);
    const int length = pixelsAlongAxis();
    const float along = isLitFromStart() ? 1.0f - clipped : clipped;
    const int lit = roundHalfAwayFromZero ((float)length * along);
    const int split = length - lit;

    // Both rectangles include the pixel row (or column) at split; the second one is painted last and
    // owns it.
    const bool litFromStart = isLitFromStart();
    const juce::Colour startColour = litFromStart ? segmentColour : dimColour;
    const juce::Colour endColour = litFromStart ? dimColour : segmentColour;

    if (orientation == MeterOrientation::vertical || orientation == MeterOrientation::verticalInverted)
    {
        if (split > 0)
        {
            g.setColour (startColour);
            g.fillRect (1, 0, getWidth() - 2, split + 1);
        }
        if (lit > 0)
        {
            g.setColour (endColour);
            g.fillRect (1, split, getWidth() - 2, lit + 1);
        }
    }
    else
    {
        if (split > 0)
        {
            g.setColour (startColour);
            g.fillRect (0, 1, split + 1, getHeight() - 2);
        }
        if (lit > 0)
        {
            g.setColour (endColour);
            g.fillRect (split, 1, lit + 1, getHeight() - 2);
        }
    }
}

void MeterSegmentContinuous::drawMarker (juce::Graphics& g, const juce::Colour& colour, float fraction)
{
    if (fraction < 0.0f)
        return;
    if (orientation < MeterOrientation::horizontal || orientation > MeterOrientation::verticalInverted)
        return;

    const int length = pixelsAlongAxis();
    const float along = isLitFromStart() ? 1.0f - fraction : fraction;
    int position = roundHalfAwayFromZero ((float)length * along);

    // A marker just above the segment (fraction 2) is drawn on its upper edge, so that a level on a border
    // shows in both neighbours. Where the upper edge is the top (or left) the marker starts one pixel
    // outside and only its second pixel shows; where it is the bottom (or right) the marker starts on
    // the last pixel, whose neighbour is clipped.
    if (along > 1.0f)
        position = length + 1;
    else if (along < 0.0f)
        position = 0;
    else
        position = juce::jmin (position, length);

    g.setColour (colour);
    if (orientation == MeterOrientation::vertical || orientation == MeterOrientation::verticalInverted)
        g.drawRect (1, length - position, getWidth() - 2, 2, 1);
    else
        g.drawRect (length - position, 1, 2, getHeight() - 2, 1);
}
} // namespace quarn::widgets
