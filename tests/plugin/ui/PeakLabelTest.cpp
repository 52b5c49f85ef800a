/*
 * Feeds levels in dBFS to labels with different crest factors and checks the text shown and
 * whether the label lights. The second test holds the level still and checks that a repeated
 * update causes no repaint.
 */
#include <gtest/gtest.h>

#include "plugin/ui/PeakLabel.h"
#include "quarn/widgets/RepaintCounter.h"

using namespace orvane;

using quarn::widgets::StateLabel;

TEST (PeakLabel, ShowsTheKSystemReadingAndLightsNearFullScale)
{
    // The text is the level plus the crest factor with a sign and one decimal, while the lit state
    // depends on the level alone. So -0.2 and -0.25 at crest factor 20 both read "+19.8" (20 -
    // 0.25 = 19.75, rounded), yet only the first lights.
    const struct
    {
        int crestFactor;
        float level;
        const char* text;
        int state;
    } cases[] = {
        {20, -20.0f, "+0.0", StateLabel::stateOff},
        {20, -0.1f, "+19.9", StateLabel::stateOn},
        {20, -0.2f, "+19.8", StateLabel::stateOn}, // the test is strictly below -0.2 dBFS
        {20, -0.25f, "+19.8", StateLabel::stateOff},
        {20, 0.0f, "+20.0", StateLabel::stateOn},
        {20, -30.0f, "-10.0", StateLabel::stateOff},
        {14, -0.1f, "+13.9", StateLabel::stateOn},
        {12, -12.0f, "+0.0", StateLabel::stateOff},
        {0, -6.0f, "-6.0", StateLabel::stateOff},
        {0, 1.5f, "+1.5", StateLabel::stateOn},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.crestFactor) + " / " + juce::String (c.level));
        PeakLabel label (c.crestFactor);
        // Until the first updateLevel the label is empty, not a reading of zero.
        EXPECT_EQ (label.getLabelText(), "");
        label.updateLevel (c.level);
        EXPECT_EQ (label.getLabelText(), c.text);
        EXPECT_EQ (label.getState(), c.state);
    }
}

TEST (PeakLabel, UnchangedLevelDoesNothing)
{
    PeakLabel label (20);
    EXPECT_EQ (label.getLabelColour(), juce::Colours::white);
    label.setBounds (0, 0, 40, 14);
    label.setVisible (true);
    auto& counter = RepaintCounter::attachTo (label);

    label.updateLevel (-3.0f);
    const int repaints = counter.count;
    EXPECT_GT (repaints, 0);
    label.updateLevel (-3.0f);
    EXPECT_EQ (counter.count, repaints);
    EXPECT_EQ (label.getLabelText(), "+17.0");
}
