/*
 * Checks how the slider turns channel values into text and back, with -1 standing for "All" and
 * channel 0 shown as "1", and how it scales a value to its range.
 */
#include <gtest/gtest.h>
#include "quarn/widgets/ChannelSlider.h"

using quarn::widgets::ChannelSlider;

TEST (ChannelSlider, ShowsAllThenOneBasedChannels)
{
    ChannelSlider slider;
    struct Case
    {
        double value;
        const char* text;
    };

    // Values round to the nearest channel with halves going up, but anything negative tried here
    // is "All": -0.4 does not round to channel 0.
    for (const auto& c : {Case{-1.0, "All"}, Case{-0.4, "All"}, Case{0.0, "1"}, Case{1.0, "2"},
                          Case{0.5, "2"}, Case{0.49, "1"}, Case{5.0, "6"}})
        EXPECT_EQ (slider.getTextFromValue (c.value), c.text) << c.value;
}

TEST (ChannelSlider, ReadsTextBackAsZeroBasedChannels)
{
    ChannelSlider slider;
    EXPECT_EQ (slider.getValueFromText ("All"), -1.0);
    EXPECT_EQ (slider.getValueFromText ("1"), 0.0);
    EXPECT_EQ (slider.getValueFromText ("2"), 1.0);
    EXPECT_EQ (slider.getValueFromText ("6"), 5.0);
}

TEST (ChannelSlider, NormalisedValueIsThePositionInItsRange)
{
    ChannelSlider slider;
    slider.setRange (-1.0, 1.0, 1.0);

    // The position is (value - minimum) / length: for 0 it is (0 + 1) / 2 = 0.5.
    for (const auto& [value, expected] : {std::pair{-1.0, 0.0f}, std::pair{0.0, 0.5f}, std::pair{1.0, 1.0f}})
    {
        slider.setValue (value, juce::dontSendNotification);
        EXPECT_FLOAT_EQ (slider.getNormalisedValue(), expected) << value;
    }
}
