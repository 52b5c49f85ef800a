/*
 * Stacks meter segments into one bar and passes level changes on to them. Segments and their
 * leading gaps are kept in two arrays with matching indexes, in top-down order; the orientation
 * decides which axis that order uses and whether it runs from the start or the end of the bar. The
 * bar derives its own size from barLength, which grows as segments are appended, and barWidth, set
 * by setSegmentWidth(). After resetBar() the width is 0, so setSegmentWidth() must be called
 * before the bar has any thickness.
 */
#include "quarn/widgets/MeterBar.h"

#include "quarn/widgets/MeterSegmentContinuous.h"
#include "quarn/widgets/MeterSegmentDiscrete.h"

namespace quarn::widgets
{
MeterBar::MeterBar()
{
    // paint() fills the whole area, so JUCE need not draw what lies behind the bar.
    setOpaque (true);
}

MeterBar::~MeterBar()
{
    deleteSegments();
}

void MeterBar::deleteSegments()
{
    // OwnedArray deletes from the last element to the first; each segment leaves the bar as it goes.
    segments.clear (true);
    spacings.clear();
}

void MeterBar::resetBar()
{
    setOpaque (true);
    barLevel = barPeak = markerLevel = markerPeak = meterEmptyLevelDecibel;
    barWidth = 0;
    barLength = 0;
    segmentWidth = 10;
    deleteSegments();
    // No segments are left to turn, so the orientation fields are assigned directly; all three
    // must agree with the switch in setOrientation().
    orientation = MeterOrientation::vertical;
    isVertical = true;
    reversedOrder = false;
}

// Takes ownership of the segment; a null pointer is ignored.
void MeterBar::appendSegment (MeterSegment* segment, int segmentHeight, int spacingBefore)
{
    if (segment == nullptr)
        return;

    // The level setters skip unchanged values, so a new segment would miss the current levels if
    // it did not get them here.
    segment->setLevels (barLevel, barPeak, markerLevel, markerPeak);

    // Segments are appended top-down in the vertical layout and then turned into the current one.
    const int previousOrientation = orientation;
    setOrientation (MeterOrientation::vertical);

    if (!segments.isEmpty())
        barLength += spacingBefore;

    // Stored for the first segment too, although its gap is not applied, so that both arrays keep
    // the same indexes.
    spacings.add (spacingBefore);
    segments.add (segment);

    segment->setBounds (0, barLength, segmentWidth, segmentHeight);
    barLength += segmentHeight;

    setOrientation (previousOrientation);

    addAndMakeVisible (segment, -1);
    refreshSize();
}

void MeterBar::appendDiscreteSegment (float lowerThreshold, float thresholdRange, float retainWeight, float newWeight,
                                      bool isTopSegment, int segmentHeight, int spacingBefore,
                                      const juce::Colour& segmentColour, const juce::Colour& peakMarkerColour)
{
    auto* segment = new MeterSegmentDiscrete (retainWeight, newWeight);
    segment->setThresholdAndRange (lowerThreshold, thresholdRange, isTopSegment);
    segment->setColours (segmentColour, peakMarkerColour);
    appendSegment (segment, segmentHeight, spacingBefore);
}

void MeterBar::appendContinuousSegment (float lowerThreshold, float thresholdRange, float nextPixelRange,
                                        bool isTopSegment, int segmentHeight, int spacingBefore,
                                        const juce::Colour& segmentColour, const juce::Colour& peakMarkerColour)
{
    auto* segment = new MeterSegmentContinuous();
    segment->setThresholdAndRange (lowerThreshold, thresholdRange, nextPixelRange, isTopSegment);
    segment->setColours (segmentColour, peakMarkerColour);
    appendSegment (segment, segmentHeight, spacingBefore);

    if (isTopSegment)
    {
        // In the vertical layout this leaves one row of black background above the segment: y 0
        // and height 20 become y 1 and height 19. barLength still counts the full 20.
        const auto bounds = segment->getBounds();
        segment->setBounds (bounds.getX(), bounds.getY() + 1, bounds.getWidth(), juce::jmax (0, bounds.getHeight() - 1));
    }
}

int MeterBar::getOrientation() const
{
    return orientation;
}

void MeterBar::setOrientation (int newOrientation)
{
    if (newOrientation == orientation)
        return;

    orientation = newOrientation;

    const bool wasVertical = isVertical;
    const bool wasReversed = reversedOrder;

    switch (orientation)
    {
        // Turning the bar on its side puts the top segment at the right end, so the plain
        // horizontal layout is the reversed one.
        case MeterOrientation::horizontal:
            isVertical = false;
            reversedOrder = true;
            break;
        case MeterOrientation::horizontalInverted:
            isVertical = false;
            reversedOrder = false;
            break;
        case MeterOrientation::vertical:
            isVertical = true;
            reversedOrder = false;
            break;
        case MeterOrientation::verticalInverted:
            isVertical = true;
            reversedOrder = true;
            break;
        default:
            break;
    }

    if (isVertical != wasVertical)
    {
        // Swapping position and size mirrors the layout along its diagonal and keeps the order
        // along the bar; a changed order is handled separately below.
        for (auto* segment : segments)
        {
            const auto bounds = segment->getBounds();
            segment->setBounds (bounds.getY(), bounds.getX(), bounds.getHeight(), bounds.getWidth());
        }
        refreshSize();
    }

    if (reversedOrder != wasReversed)
        repositionSegments();

    for (auto* segment : segments)
        segment->setOrientation (orientation);
}

void MeterBar::repositionSegments()
{
    // Reversed, the position starts at the far end and moves back before each placement. For
    // lengths 10 and 5 with a gap of 1, barLength is 16: reversed, the segments land at 6 and 0,
    // otherwise at 0 and 11.
    int position = reversedOrder ? barLength : 0;

    for (int i = 0; i < segments.size(); ++i)
    {
        auto* segment = segments.getUnchecked (i);
        const int length = isVertical ? segment->getHeight() : segment->getWidth();
        const int gap = (i > 0 && i < spacings.size()) ? spacings.getUnchecked (i) : 0;

        if (reversedOrder)
        {
            position -= gap;
            position -= length;
        }
        else
        {
            position += gap;
        }

        if (isVertical)
            segment->setTopLeftPosition (0, position);
        else
            segment->setTopLeftPosition (position, 0);

        if (!reversedOrder)
            position += length;
    }
}

void MeterBar::setInverted (bool inverted)
{
    if (isVertical)
        setOrientation (inverted ? MeterOrientation::verticalInverted : MeterOrientation::vertical);
    else
        setOrientation (inverted ? MeterOrientation::horizontalInverted : MeterOrientation::horizontal);
}

bool MeterBar::hasReversedOrder() const
{
    return reversedOrder;
}

int MeterBar::getSegmentWidth() const
{
    return segmentWidth;
}

void MeterBar::setSegmentWidth (int width)
{
    segmentWidth = width;
    barWidth = width;

    for (auto* segment : segments)
    {
        if (isVertical)
            segment->setSize (width, segment->getHeight());
        else
            segment->setSize (segment->getWidth(), width);
    }

    refreshSize();
}

void MeterBar::setBarLevels (float level, float peak)
{
    // Repeated equal values stop here, so segments are not called for them.
    if (level == barLevel && peak == barPeak)
        return;

    barLevel = level;
    barPeak = peak;

    for (auto* segment : segments)
        segment->setBarLevels (barLevel, barPeak);
}

void MeterBar::setMarkerLevels (float level, float peak)
{
    if (level == markerLevel && peak == markerPeak)
        return;

    markerLevel = level;
    markerPeak = peak;

    for (auto* segment : segments)
        segment->setMarkerLevels (markerLevel, markerPeak);
}

void MeterBar::setLevels (float newBarLevel, float newBarPeak, float newMarkerLevel, float newMarkerPeak)
{
    if (newBarLevel == barLevel && newBarPeak == barPeak && newMarkerLevel == markerLevel && newMarkerPeak == markerPeak)
        return;

    barLevel = newBarLevel;
    barPeak = newBarPeak;
    markerLevel = newMarkerLevel;
    markerPeak = newMarkerPeak;

    for (auto* segment : segments)
        segment->setLevels (barLevel, barPeak, markerLevel, markerPeak);
}

void MeterBar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void MeterBar::resized()
{
    // A size imposed from outside is replaced by the bar's own. This ends by itself, since JUCE
    // calls resized() again only when the size really changes.
    refreshSize();
}

void MeterBar::refreshSize()
{
    if (isVertical)
        setSize (barWidth, barLength);
    else
        setSize (barLength, barWidth);
}
} // namespace quarn::widgets
