/*
 * Checks how a meter bar lays out its segments, passes levels on to them and limits repainting.
 * Segments are appended from the highest level downwards, and the orientation decides at which end
 * the first one sits. The bar derives its own size from segment lengths, spacings and segment
 * width, and keeps its levels so that segments appended later receive them too. Layout is read
 * from component bounds, drawing from rendered images, and repainting from counters attached to
 * the segments once the setup is done.
 */
#include <gtest/gtest.h>

#include "quarn/widgets/MeterBar.h"
#include "quarn/widgets/MeterSegmentContinuous.h"
#include "quarn/widgets/MeterSegmentDiscrete.h"
#include "quarn/widgets/RepaintCounter.h"
#include "quarn/widgets/WidgetPixels.h"

using quarn::widgets::MeterBar;
using quarn::widgets::MeterSegmentContinuous;
namespace MeterOrientation = quarn::widgets::MeterOrientation;

namespace
{
const juce::Colour red (255, 0, 0);
const juce::Colour white (255, 255, 255);

/** Segments of 5, 5 and 10 pixels with spacings 7 (ignored: first segment), 2 and 2. */
void appendFiveFiveTen (MeterBar& bar)
{
    // If the first spacing counted, the bar would be 31 pixels long instead of 24.
    bar.appendDiscreteSegment (-10.0f, 10.0f, 0.0f, 1.0f, false, 5, 7, red, white);
    bar.appendDiscreteSegment (-20.0f, 10.0f, 0.0f, 1.0f, false, 5, 2, red, white);
    bar.appendDiscreteSegment (-30.0f, 10.0f, 0.0f, 1.0f, false, 10, 2, red, white);
}

// Returns copies in append order, so a layout saved earlier stays unchanged while the bar is
// rearranged.
std::vector<juce::Rectangle<int>> segmentBounds (const MeterBar& bar)
{
    std::vector<juce::Rectangle<int>> bounds;
    for (int i = 0; i < bar.getNumSegments(); ++i)
        bounds.push_back (bar.getSegment (i)->getBounds());
    return bounds;
}
} // namespace

TEST (MeterBar, StartsEmptyAndGrowsBySegmentsAndSpacings)
{
    MeterBar bar;
    EXPECT_EQ (bar.getWidth(), 0);
    EXPECT_EQ (bar.getHeight(), 0);
    EXPECT_EQ (bar.getOrientation(), MeterOrientation::vertical);
    EXPECT_EQ (bar.getSegmentWidth(), 10);
    EXPECT_TRUE (bar.isOpaque());

    appendFiveFiveTen (bar);
    // 5 + 2 + 5 + 2 + 10; no width across the axis until setSegmentWidth.
    EXPECT_EQ (bar.getBarLength(), 24);
    // The segment already has the default width of 10, but the bar itself stays 0 wide until
    // setSegmentWidth is called, even when that default is reported by getSegmentWidth.
    EXPECT_EQ (bar.getWidth(), 0);
    EXPECT_EQ (bar.getHeight(), 24);
    EXPECT_EQ (bar.getSegment (0)->getBounds(), juce::Rectangle<int> (0, 0, 10, 5));

    bar.setSegmentWidth (6);
    EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (0, 0, 6, 24));

    // The owner cannot resize the bar away from its segments.
    bar.setSize (50, 50);
    // The bar puts its computed size back after the foreign resize: 6 across and 24 along the
    // axis.
    EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (0, 0, 6, 24));
}

TEST (MeterBar, PlacesTheFirstAppendedSegmentByOrientation)
{
    struct Case
    {
        int orientation;
        int positions[3];
    };
    // The first appended (highest) segment sits at the right end (0), the left end (1), the top (2) or
    // the bottom (3); 24 pixels long: 24 - 5 = 19, 19 - 2 - 5 = 12, 12 - 2 - 10 = 0.
    const Case cases[] = {
        {MeterOrientation::horizontal, {19, 12, 0}},
        {MeterOrientation::horizontalInverted, {0, 7, 14}},
        {MeterOrientation::vertical, {0, 7, 14}},
        {MeterOrientation::verticalInverted, {19, 12, 0}},
    };
    // In append order, like the positions, so index i means the same segment in both whatever the
    // orientation.
    const int lengths[] = {5, 5, 10};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.orientation);
        MeterBar bar;
        // Set before the segments exist, so this covers appending under each orientation;
        // switching a filled bar is tested separately.
        bar.setOrientation (c.orientation);
        appendFiveFiveTen (bar);
        bar.setSegmentWidth (6);

        // Relies on the numbering of the codes: 0 and 1 are horizontal, 2 and 3 vertical.
        const bool vertical = c.orientation >= MeterOrientation::vertical;
        EXPECT_EQ (bar.getBounds(), vertical ? juce::Rectangle<int> (0, 0, 6, 24) : juce::Rectangle<int> (0, 0, 24, 6));
        for (int i = 0; i < 3; ++i)
        {
            // Only the place along the axis varies; across it each segment starts at 0 and is 6
            // thick.
            const auto expected = vertical ? juce::Rectangle<int> (0, c.positions[i], 6, lengths[i])
                                           : juce::Rectangle<int> (c.positions[i], 0, lengths[i], 6);
            EXPECT_EQ (bar.getSegment (i)->getBounds(), expected) << "segment " << i;
            EXPECT_EQ (bar.getSegment (i)->getOrientation(), c.orientation);
        }
    }
}

TEST (MeterBar, OrientationRoundTripsRestoreEverySegment)
{
    MeterBar bar;
    appendFiveFiveTen (bar);
    bar.setSegmentWidth (6);
    const auto original = segmentBounds (bar);

    bar.setOrientation (MeterOrientation::horizontal);
    // Makes sure the switch really moved something, as otherwise the equality after switching back
    // would prove nothing.
    EXPECT_NE (segmentBounds (bar), original);
    bar.setOrientation (MeterOrientation::vertical);
    EXPECT_EQ (segmentBounds (bar), original);

    // Goes through both axes and both orders and ends on 2, vertical, where the saved layout was
    // taken. An error that builds up from switch to switch would show here.
    for (int orientation : {1, 3, 0, 1, 2})
        bar.setOrientation (orientation);
    EXPECT_EQ (segmentBounds (bar), original);
    EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (0, 0, 6, 24));
}

TEST (MeterBar, OrientationFlagsAndInversion)
{
    MeterBar bar;
    const struct
    {
        // Reversed order means that the first appended segment lies at the far end of the axis, at
        // the right or the bottom.
        int orientation;
        bool reversed;
    } cases[] = {{0, true}, {1, false}, {2, false}, {3, true}};
    for (const auto& c : cases)
    {
        bar.setOrientation (c.orientation);
        EXPECT_EQ (bar.hasReversedOrder(), c.reversed) << c.orientation;
    }

    bar.setOrientation (MeterOrientation::horizontal);
    // Inversion switches to the partner code on the same axis, 0 to 1 here and 2 to 3 below, and
    // clearing it goes back.
    bar.setInverted (true);
    EXPECT_EQ (bar.getOrientation(), MeterOrientation::horizontalInverted);
    bar.setOrientation (MeterOrientation::vertical);
    bar.setInverted (true);
    EXPECT_EQ (bar.getOrientation(), MeterOrientation::verticalInverted);
    bar.setInverted (false);
    EXPECT_EQ (bar.getOrientation(), MeterOrientation::vertical);

    // An unknown code is kept but changes neither the axis nor the order.
    bar.setOrientation (7);
    EXPECT_EQ (bar.getOrientation(), 7);
    // The bar was vertical before the unknown code, so its order was not reversed and has to stay
    // that way.
    EXPECT_FALSE (bar.hasReversedOrder());
}

TEST (MeterBar, NegativeSpacingOverlapsNeighbours)
{
    MeterBar bar;
    bar.appendDiscreteSegment (-1.0f, 1.0f, 0.0f, 1.0f, true, 11, -1, red, white);
    bar.appendDiscreteSegment (-2.0f, 1.0f, 0.0f, 1.0f, false, 11, -1, red, white);
    bar.appendDiscreteSegment (-3.0f, 1.0f, 0.0f, 1.0f, false, 11, -1, red, white);
    // Each segment starts one pixel inside the one before: 11 - 1 = 10, then 10 + 11 - 1 = 20, and
    // the bar ends at 20 + 11 = 31.
    EXPECT_EQ (bar.getSegment (1)->getY(), 10);
    EXPECT_EQ (bar.getSegment (2)->getY(), 20);
    EXPECT_EQ (bar.getBarLength(), 31);
}

TEST (MeterBar, ContinuousTopSegmentLosesItsTopRow)
{
    MeterBar bar;
    bar.appendContinuousSegment (-1.0f, 1.0f, 0.0f, true, 10, 0, red, white);
    bar.appendContinuousSegment (-2.0f, 1.0f, 0.1f, false, 10, 0, red, white);
    // The segment keeps its slot of 10 pixels but covers only rows 1 to 9 of it, so the next one
    // still starts at 10 and the bar is still 20 long.
    EXPECT_EQ (bar.getSegment (0)->getBounds(), juce::Rectangle<int> (0, 1, 10, 9));
    EXPECT_EQ (bar.getSegment (1)->getBounds(), juce::Rectangle<int> (0, 10, 10, 10));
    EXPECT_EQ (bar.getBarLength(), 20);

    // Rendered: the top row is the bar's black, the top segment starts on the row below.
    bar.setSegmentWidth (6);
    // 0 is the upper end of the top segment's range (-1 + 1), so it is drawn full and its first
    // row has the bar colour.
    bar.setBarLevels (0.0f, -144.0f);
    const auto image = widget_pixels::render (bar);
    EXPECT_EQ (image.getPixelAt (3, 0), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (3, 1), red);
}

TEST (MeterBar, ResetDeletesSegmentsAndRestoresTheInitialState)
{
    MeterBar bar;
    bar.setOrientation (MeterOrientation::horizontal);
    appendFiveFiveTen (bar);
    bar.setSegmentWidth (6);
    // A level of -1 would light the segment appended after the reset if the bar still held it.
    bar.setLevels (-1.0f, -1.0f, -1.0f, -1.0f);

    bar.resetBar();
    EXPECT_EQ (bar.getNumSegments(), 0);
    // The segments are child components too, so none may stay behind in the component tree.
    EXPECT_EQ (bar.getNumChildComponents(), 0);
    EXPECT_EQ (bar.getOrientation(), MeterOrientation::vertical);
    EXPECT_FALSE (bar.hasReversedOrder());
    EXPECT_EQ (bar.getSegmentWidth(), 10);
    EXPECT_EQ (bar.getBarLength(), 0);

    // The stored levels went back to empty: a new segment shows nothing.
    bar.appendDiscreteSegment (-10.0f, 10.0f, 0.0f, 1.0f, false, 5, 0, red, white);
    auto* cell = dynamic_cast<quarn::widgets::MeterSegmentDiscrete*> (bar.getSegment (0));
    // Stops the test if the cast fails, before the pointer is used.
    ASSERT_NE (cell, nullptr);
    EXPECT_EQ (cell->getBrightness(), 0.0f);
}

TEST (MeterBar, AppendedSegmentsReceiveTheStoredLevels)
{
    MeterBar bar;
    // Set while the bar has no segments, so the values can reach the one appended next only
    // through the bar's own store.
    bar.setLevels (-5.0f, -2.0f, -144.0f, -144.0f);
    bar.appendContinuousSegment (-10.0f, 10.0f, 0.0f, true, 11, 0, red, white);
    auto* segment = dynamic_cast<MeterSegmentContinuous*> (bar.getSegment (0));
    ASSERT_NE (segment, nullptr);
    // The segment spans -10 to 0: (-5 + 10) / 10 = 0.5 for the bar and (-2 + 10) / 10 = 0.8 for
    // its peak.
    EXPECT_FLOAT_EQ (segment->getBarFraction(), 0.5f);
    EXPECT_FLOAT_EQ (segment->getBarPeakFraction(), 0.8f);
}

TEST (MeterBar, BarLevelsClearTheSegmentsMarkers)
{
    MeterBar bar;
    bar.appendContinuousSegment (-10.0f, 10.0f, 0.0f, true, 11, 0, red, white);
    auto* segment = dynamic_cast<MeterSegmentContinuous*> (bar.getSegment (0));
    ASSERT_NE (segment, nullptr);

    bar.setMarkerLevels (-5.0f, -5.0f);
    EXPECT_FLOAT_EQ (segment->getMarkerFraction(), 0.5f);
    bar.setBarLevels (-5.0f, -5.0f);
    EXPECT_FLOAT_EQ (segment->getBarFraction(), 0.5f);
    // -1 lies outside the range 0 to 1 and means that no marker is shown; 0 would be a marker at
    // the lower end.
    EXPECT_EQ (segment->getMarkerFraction(), -1.0f);
}

TEST (MeterBar, RepaintsOnlyTheSegmentsALevelChangeCrosses)
{
    MeterBar bar;
    // Gives the ranges -10 to 0, -20 to -10 and -30 to -20, which meet without gaps, so a level
    // lies inside one segment and leaves the others full or empty.
    for (int i = 0; i < 3; ++i)
        bar.appendContinuousSegment (-10.0f * (float)(i + 1), 10.0f, 10.0f / 11.0f, false, 11, 0, red, white);
    bar.setSegmentWidth (6);
    bar.setVisible (true);

    std::vector<RepaintCounter*> counters;
    // Attached after the bar has its width and is visible, so the repaints caused by the setup are
    // not counted.
    for (int i = 0; i < 3; ++i)
        counters.push_back (&RepaintCounter::attachTo (*bar.getSegment (i)));
    // Takes a fresh snapshot at each call. The counts add up over the test and are not reset
    // between steps.
    const auto counts = [&counters]
    { return std::vector<int>{counters[0]->count, counters[1]->count, counters[2]->count}; };

    // -15 dB: half of the middle segment, all of the lowest; the top one stays empty.
    bar.setLevels (-15.0f, -144.0f, -144.0f, -144.0f);
    EXPECT_EQ (counts(), (std::vector<int>{0, 1, 1}));

    // A steady signal repaints nothing, through any of the three setters.
    bar.setLevels (-15.0f, -144.0f, -144.0f, -144.0f);
    bar.setBarLevels (-15.0f, -144.0f);
    bar.setMarkerLevels (-144.0f, -144.0f);
    EXPECT_EQ (counts(), (std::vector<int>{0, 1, 1}));

    // A move inside the middle segment repaints only that one.
    bar.setLevels (-14.0f, -144.0f, -144.0f, -144.0f);
    // The middle segment goes from 0.5 to 0.6, while the lowest stays full and the top one empty,
    // so only the middle count rises.
    EXPECT_EQ (counts(), (std::vector<int>{0, 2, 1}));
}

TEST (MeterBar, DisabledBarDarkensEverySegment)
{
    MeterBar bar;
    bar.appendContinuousSegment (-10.0f, 10.0f, 0.0f, true, 11, 0, red, white);
    bar.appendDiscreteSegment (-20.0f, 10.0f, 0.0f, 1.0f, false, 11, 0, red, white);
    bar.setSegmentWidth (8);
    // 0 reaches the top of the upper segment, so both segments are lit and there is colour to
    // darken.
    bar.setBarLevels (0.0f, -144.0f);

    // Rendered before the bar is disabled, since the expected colours are worked out from these
    // pixels.
    const auto enabled = widget_pixels::render (bar);
    bar.setEnabled (false);
    const auto disabled = widget_pixels::render (bar);

    // The overlay is black brightened by 0.15 (33, 33, 33) at alpha 0.6 (153) over each segment.
    const juce::Colour overlay ((juce::uint8)33, (juce::uint8)33, (juce::uint8)33, (juce::uint8)153);
    // The segments take 11 rows each, so y = 5 lies in the first and y = 16 in the second. The
    // point at x = 0 checks that the overlay reaches the edge.
    for (const auto& point : {juce::Point<int> (4, 5), juce::Point<int> (4, 16), juce::Point<int> (0, 16)})
    {
        SCOPED_TRACE (point.toString());
        const auto expected = widget_pixels::blendedUnder (enabled.getPixelAt (point.x, point.y), overlay);
        // Compared with a tolerance, as blending in 8-bit channels can round differently from the
        // calculation here.
        EXPECT_TRUE (widget_pixels::nearlyEqual (disabled.getPixelAt (point.x, point.y), expected))
            << disabled.getPixelAt (point.x, point.y).toDisplayString (true) << " vs " << expected.toDisplayString (true);
    }
}

TEST (MeterBar, EnablingOrDisablingRepaintsTheSegments)
{
    MeterBar bar;
    bar.appendContinuousSegment (-10.0f, 10.0f, 0.0f, true, 11, 0, red, white);
    bar.appendDiscreteSegment (-20.0f, 10.0f, 0.0f, 1.0f, false, 11, 0, red, white);
    bar.setSegmentWidth (8);
    bar.setVisible (true);
    // Counting starts only now, after sizing and showing the bar, so that a change of the enabled
    // state is the sole cause of the counts below.
    auto& first = RepaintCounter::attachTo (*bar.getSegment (0));
    auto& second = RepaintCounter::attachTo (*bar.getSegment (1));

    bar.setEnabled (false);
    EXPECT_EQ (first.count, 1);
    EXPECT_EQ (second.count, 1);
    bar.setEnabled (true);
    // The counts run on, so 2 means exactly one more repaint for enabling.
    EXPECT_EQ (first.count, 2);
    EXPECT_EQ (second.count, 2);
}
