/*
 * Takes one meter through the counts 0, 3, 3, 0 and 12345 and checks that text, lit state and
 * label colour follow the count.
 */
#include <gtest/gtest.h>

#include "plugin/ui/OverflowMeter.h"
#include "quarn/widgets/RepaintCounter.h"

using namespace orvane;

TEST (OverflowMeter, CountsShowAsTextAndLightWhenNonZero)
{
    OverflowMeter meter;
    EXPECT_EQ (meter.getLabelText(), "0");
    EXPECT_EQ (meter.getLabelColour(), juce::Colours::white);
    meter.setAttributes ({}, {}, {}, "808080", "ff0000", "ffff00", 0, 0, 12.0f);
    meter.setBounds (0, 0, 30, 14);
    // JUCE ignores repaint requests on an invisible component, so the check for more than 0
    // repaints depends on this.
    meter.setVisible (true);
    auto& counter = RepaintCounter::attachTo (meter);

    meter.setOverflows (3);
    EXPECT_EQ (meter.getLabelText(), "3");
    EXPECT_EQ (meter.getState(), quarn::widgets::StateLabel::stateOn);
    // The six hex digits passed to setAttributes come back with full alpha: "ff0000" is
    // 0xffff0000, "808080" is 0xff808080.
    EXPECT_EQ (meter.getLabelColour(), juce::Colour (0xffff0000));
    const int repaintsAfterThree = counter.count;
    EXPECT_GT (repaintsAfterThree, 0);

    meter.setOverflows (3);
    EXPECT_EQ (counter.count, repaintsAfterThree);

    meter.setOverflows (0);
    EXPECT_EQ (meter.getLabelText(), "0");
    EXPECT_EQ (meter.getState(), quarn::widgets::StateLabel::stateOff);
    EXPECT_EQ (meter.getLabelColour(), juce::Colour (0xff808080));

    meter.setOverflows (12345);
    EXPECT_EQ (meter.getLabelText(), "12345");
    EXPECT_EQ (meter.getState(), quarn::widgets::StateLabel::stateOn);
}
