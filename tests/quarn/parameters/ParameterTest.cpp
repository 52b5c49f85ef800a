/*
 * Checks the static helpers for parameters: the XML tag made from a display name, rounding to int,
 * and number text with oversized exponents.
 */
#include <gtest/gtest.h>
#include "quarn/parameters/Parameter.h"

using quarn::parameters::Parameter;

TEST (ParameterTag, FollowsTheDisplayName)
{
    // Spaces become underscores, while hyphens, dots and brackets vanish without leaving one; an
    // underscore already in the name stays.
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
    // Halves move outward on both sides of zero, so 2.5 gives 3 and not the even 2.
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
    // Converting NaN or an out-of-range float to int is undefined in C++, so these inputs need
    // results of their own: 0 for NaN, the nearest int limit otherwise.
    EXPECT_EQ (Parameter::roundHalfAwayFromZero (std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ (Parameter::roundHalfAwayFromZero (1.0e30f), std::numeric_limits<int>::max());
    EXPECT_EQ (Parameter::roundHalfAwayFromZero (-std::numeric_limits<float>::infinity()), std::numeric_limits<int>::min());
}

TEST (ParameterNumberText, HugeExponentsKeepTheirValue)
{
    // Leading zeros do not count towards the exponent's size: the third text is 2e1, or 20.
    const std::pair<const char*, double> cases[] = {
        {"14", 14.0},
        {" 1.5e1", 15.0},
        {"2e0000000000000001", 20.0},
        {"1e7777777777", std::numeric_limits<double>::infinity()},
        {"-3.5E+12345678901234", -std::numeric_limits<double>::infinity()},
        {"7e-99999999999", 0.0},
        {"loud", 0.0},
    };

    for (const auto& [text, value] : cases)
        EXPECT_EQ (Parameter::withBoundedExponent (text).getDoubleValue(), value) << text;
}
