/*
 * Checks a list of parameters addressed by index, and its trip to XML and back. Writing makes one
 * child element per added parameter under a root with the registry's tag; reading finds the
 * children by name and gives their values to the parameters, which fall back to their defaults
 * where a child is absent. A root with another tag, or none at all, leaves the parameters as they
 * were.
 */
#include <gtest/gtest.h>
#include "quarn/parameters/ParBoolean.h"
#include "quarn/parameters/ParString.h"
#include "quarn/parameters/ParSwitch.h"
#include "quarn/parameters/ParameterRegistry.h"

using namespace quarn::parameters;

namespace
{
// A switch, a boolean (default on), a string and a hidden boolean; two visible of a declared five.
struct SmallRegistry : ParameterRegistry
{
    SmallRegistry() :
        ParameterRegistry ("TEST_SETTINGS", 5, 2, "2.8.1")
    {
        // Real values 0, 5 and 9 sit at normalized 0, 0.5 and 1. The new objects are handed to
        // add() and not deleted here.
        auto* mode = new ParSwitch();
        mode->setDisplayName ("Mode");
        mode->addOption (0.0f, "A");
        mode->addOption (5.0f, "B");
        mode->addOption (9.0f, "C");
        mode->setDefaultRealValue (5.0f, true);
        add (mode, 0);

        auto* flag = new ParBoolean ("On", "Off");
        flag->setDisplayName ("Flag");
        flag->setDefaultOn (true, true);
        add (flag, 1);

        auto* name = new ParString ("first");
        name->setDisplayName ("Name");
        add (name, 2);

        auto* hidden = new ParBoolean ("On", "Off");
        hidden->setDisplayName ("Hidden");
        add (hidden, 3);
    }

    // Covers the four slots that are filled; the fifth declared one has no parameter.
    void clearAll()
    {
        for (int i = 0; i < 4; ++i)
            clearChangedAt (i);
    }
};
} // namespace

TEST (ParameterRegistry, CountsAreTheDeclaredOnes)
{
    SmallRegistry r;
    // False counts the visible parameters, true the hidden ones too. Both numbers come from the
    // constructor, hence 5 although four were added.
    EXPECT_EQ (r.count (false), 2);
    EXPECT_EQ (r.count (true), 5);
    EXPECT_EQ (r.displayNameAt (1), "Flag");
    // An index outside the list gives an empty text or 0 and does not fail.
    EXPECT_EQ (r.displayNameAt (99), "");
    EXPECT_EQ (r.normalizedValueAt (-1), 0.0f);
    r.setNormalizedValueAt (42, 1.0f); // ignored
}

TEST (ParameterRegistry, WritesTheSettingsElement)
{
    SmallRegistry r;
    // Quotes and angle brackets have to come back from the attribute unaltered.
    r.setDisplayTextAt (2, "a \"quoted\" <name>");
    const auto xml = r.toXml();

    EXPECT_EQ (xml.getTagName(), "TEST_SETTINGS");
    EXPECT_EQ (xml.getNumAttributes(), 1);
    EXPECT_EQ (xml.getStringAttribute ("version"), "2.8.1");
    // The declared but unfilled fifth slot writes no element.
    ASSERT_EQ (xml.getNumChildElements(), 4);

    const char* tags[] = {"mode", "flag", "name", "hidden"};
    const char* values[] = {"5.00000000000000000000", "1.00000000000000000000", "a \"quoted\" <name>", "0.00000000000000000000"};
    for (int i = 0; i < 4; ++i)
    {
        auto* child = xml.getChildElement (i);
        EXPECT_EQ (child->getTagName(), tags[i]);
        EXPECT_EQ (child->getNumAttributes(), 1);
        EXPECT_EQ (child->getStringAttribute ("value"), values[i]);
        EXPECT_EQ (child->getNumChildElements(), 0);
    }
}

TEST (ParameterRegistry, RoundTripRestoresValuesAndFlagsOnlyWhatChanged)
{
    SmallRegistry source;
    source.setNormalizedValueAt (0, 1.0f);
    source.setDisplayTextAt (2, "second");
    source.setNormalizedValueAt (3, 1.0f);
    // Goes through text, so escaping and number parsing are part of the round trip.
    const auto text = source.toXml().toString();

    SmallRegistry target;
    // New parameters start with their flags up; without this the flags below would say nothing
    // about the read.
    target.clearAll();
    const auto parsed = juce::parseXML (text);
    target.readXml (parsed.get());

    EXPECT_EQ (target.realValueRoundedAt (0), 9);
    EXPECT_TRUE (target.isOnAt (1));
    EXPECT_EQ (target.displayTextAt (2), "second");
    EXPECT_TRUE (target.isOnAt (3));
    EXPECT_TRUE (target.isChangedAt (0));
    // The flag is on in both registries, so reading it changes nothing.
    EXPECT_FALSE (target.isChangedAt (1));
    EXPECT_TRUE (target.isChangedAt (2));
    EXPECT_TRUE (target.isChangedAt (3));
}

TEST (ParameterRegistry, ReadingAcceptsTheTagInAnyCaseAndNothingElse)
{
    const std::pair<const char*, bool> cases[] = {
        {"<TEST_SETTINGS><mode value=\"9\"/></TEST_SETTINGS>", true},
        {"<test_settings version=\"0.1\"><MODE value=\"9\"/></test_settings>", true},
        {"<Test_Settings><mode value=\"9\"/></Test_Settings>", true},
        {"<OTHER_PLUGIN><mode value=\"9\"/></OTHER_PLUGIN>", false},
        {"<TEST_SETTINGSX><mode value=\"9\"/></TEST_SETTINGSX>", false},
    };

    for (const auto& [text, accepted] : cases)
    {
        SmallRegistry r;
        // Off is not the default, so a return to on shows that the settings were taken.
        r.setNormalizedValueAt (1, 0.0f);
        r.clearAll();
        const auto xml = juce::parseXML (juce::String (text));
        r.readXml (xml.get());
        EXPECT_EQ (r.realValueRoundedAt (0), accepted ? 9 : 5) << text;
        // Accepted settings lack "flag": it returns to its default (on); refused ones change nothing.
        EXPECT_EQ (r.isOnAt (1), accepted) << text;
        EXPECT_EQ (r.displayTextAt (2), "first") << text;
    }

    SmallRegistry r;
    r.clearAll();
    r.readXml (nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE (r.isChangedAt (i));
}

TEST (ParameterRegistry, OddValuesAreAbsorbed)
{
    // Text that is no number counts as 0: option A, and off. 1e400 is infinite as a float, so all
    // options are equally far and the lowest index wins, while any infinity is on. In the last
    // case 6.9 lies 1.9 from 5 and 2.1 from 9, which selects 5; the nested and the second mode
    // element are not used, and the absent flag takes its default.
    const std::tuple<const char*, int, bool> cases[] = {
        {"<TEST_SETTINGS><mode value=\"banana\"/><flag value=\"x\"/></TEST_SETTINGS>", 0, false},
        {"<TEST_SETTINGS><mode value=\"1e400\"/><flag value=\"-1e400\"/></TEST_SETTINGS>", 0, true}, // float ties
        {"<TEST_SETTINGS><mode value=\"-7\"/><flag value=\"0.0000001\"/></TEST_SETTINGS>", 0, true},
        {"<TEST_SETTINGS><mode value=\"nan\"/><flag value=\"NaN\"/></TEST_SETTINGS>", 0, false},
        {"<TEST_SETTINGS><mode/><flag/></TEST_SETTINGS>", 5, true},
        {"<TEST_SETTINGS><mode value=\"6.9\">text<mode value=\"0\"/></mode><mode value=\"0\"/></TEST_SETTINGS>", 5, true},
    };

    for (const auto& [text, mode, flag] : cases)
    {
        SmallRegistry r;
        const auto xml = juce::parseXML (juce::String (text));
        ASSERT_NE (xml, nullptr) << text;
        r.readXml (xml.get());
        EXPECT_EQ (r.realValueRoundedAt (0), mode) << text;
        EXPECT_EQ (r.isOnAt (1), flag) << text;
        EXPECT_GE (r.normalizedValueAt (0), 0.0f);
        EXPECT_LE (r.normalizedValueAt (0), 1.0f);
    }
}
