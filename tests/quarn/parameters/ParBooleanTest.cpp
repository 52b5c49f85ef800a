/*
 * Pins how a two-state parameter turns numbers and text into on or off, and how a text parameter
 * keeps and stores its string. Both carry a changed flag that is already up before the first edit,
 * so the tests clear it before checking what raises it.
 */
#include <gtest/gtest.h>
#include "quarn/parameters/ParBoolean.h"
#include "quarn/parameters/ParString.h"

using quarn::parameters::ParBoolean;
using quarn::parameters::ParString;

TEST (ParBoolean, StartsOffWithItsFlagSetAndAnythingButZeroIsOn)
{
    ParBoolean b ("On", "Off");
    EXPECT_EQ (b.normalizedValue(), 0.0f);
    EXPECT_EQ (b.realValue(), 0.0f);
    EXPECT_TRUE (b.isChanged());

    b.setNormalizedValue (0.3f);
    EXPECT_EQ (b.normalizedValue(), 1.0f);
    EXPECT_EQ (b.realValue(), 1.0f);
    EXPECT_EQ (b.displayText(), "On");

    b.clearChanged();
    // -2 is not zero, so it means on, which b already was after 0.3; setting the same state again
    // leaves the flag down.
    b.setRealValue (-2.0f);
    EXPECT_FALSE (b.isChanged());
}

TEST (ParBoolean, TextIsCaseSensitive)
{
    ParBoolean b ("CSV", "Full");
    b.setDisplayText ("CSV");
    EXPECT_TRUE (b.isOn());
    // Text other than the on label switches off instead of being ignored.
    b.setDisplayText ("csv");
    EXPECT_FALSE (b.isOn());
    EXPECT_EQ (b.displayText(), "Full");

    ParBoolean onOff ("On", "Off");
    onOff.setDisplayText ("on");
    EXPECT_FALSE (onOff.isOn());
}

TEST (ParBoolean, DefaultWithoutApplyLeavesValueAndFlag)
{
    ParBoolean b ("On", "Off");
    b.clearChanged();
    b.setDefaultOn (true, false);
    EXPECT_TRUE (b.defaultIsOn());
    EXPECT_FALSE (b.isOn());
    EXPECT_FALSE (b.isChanged());
    b.setDefaultOn (true, true);
    EXPECT_TRUE (b.isOn());
    EXPECT_TRUE (b.isChanged());
}

TEST (ParString, TextRoundTripsAndMissingValueMeansEmpty)
{
    ParString s ("Default");
    s.setDisplayName ("Skin");
    EXPECT_TRUE (s.isChanged());
    EXPECT_EQ (s.normalizedValue(), 0.0f);
    EXPECT_FALSE (s.isOn());

    s.clearChanged();
    s.setDisplayText ("Default");
    EXPECT_FALSE (s.isChanged());
    s.setDisplayText ("default");
    EXPECT_TRUE (s.isChanged());

    juce::XmlElement settings ("ORVANE_SETTINGS");
    s.writeXml (settings);
    EXPECT_EQ (settings.getChildByName ("skin")->getStringAttribute ("value"), "default");

    juce::XmlElement empty ("ORVANE_SETTINGS");
    s.readXml (empty);
    EXPECT_EQ (s.displayText(), "default"); // no element: unchanged

    // The stored tag is "skin", so finding "Skin" here shows that the lookup ignores case.
    empty.createNewChildElement ("Skin");
    s.readXml (empty);
    EXPECT_EQ (s.displayText(), ""); // element without "value": empty text
}
