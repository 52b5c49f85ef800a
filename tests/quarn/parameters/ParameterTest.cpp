#include <gtest/gtest.h>
#include "quarn/parameters/Parameter.h"

using quarn::parameters::Parameter;

TEST (ParameterTag, FollowsTheDisplayName)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Metering mode", "metering_mode"},
        {"Validate true peak meter level", "validate_true_peak_meter_level"},
        {"  Skin  ", "skin"},
        {"A - B", "a_b"},   // hyphen removed leaves two spaces: "__" becomes "_"
        {"A   B", "a__b"},  // three underscores: one pass leaves two
        {"A    B", "a__b"}, // four: "_" "_" after the pass
        {"ITU-R BS.1770-1", "itur_bs17701"},
        {"K_20 (dB)", "k_20_db"},
    };

    for (const auto& [name, tag] : cases)
        EXPECT_EQ (Parameter::tagFromName (name), juce::String (tag)) << name;
}

TEST (ParameterRounding, HalfAwayFromZero)
{
    const std::pair<float, int> cases[] = {
        {0.0f, 0},
        {0.49f, 0},
        {0.5f, 1},
        {1.5f, 2},
        {2.5f, 3},
        {-0.5f, -1},
        {-1.5f, -2},
        {-0.49f, 0},
        {20.0f, 20},
    };

    for (const auto& [value, rounded] : cases)
        EXPECT_EQ (Parameter::roundHalfAwayFromZero (value), rounded) << value;
}

TEST (ParameterRounding, CorruptValuesStayInsideTheIntRange)
{
    EXPECT_EQ (Parameter::roundHalfAwayFromZero (std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ (Parameter::roundHalfAwayFromZero (1.0e30f), std::numeric_limits<int>::max());
    EXPECT_EQ (Parameter::roundHalfAwayFromZero (-std::numeric_limits<float>::infinity()), std::numeric_limits<int>::min());
}
