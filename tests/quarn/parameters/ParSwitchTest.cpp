/*
 * Checks a parameter that holds one of a fixed list of options, each with a real value and a
 * label. Real values, normalized values, text and XML all end in the choice of one option, and
 * what is read back belongs to that option, not to the raw input. The last test reads the switch
 * on one thread while another sets it.
 */
#include <gtest/gtest.h>
#include "quarn/parameters/ParSwitch.h"

#include <atomic>
#include <thread>

using quarn::parameters::ParSwitch;

namespace
{
// The metering switch: 0, 12, 14, 20, default 20.
std::unique_ptr<ParSwitch> makeMeteringSwitch()
{
    // The options take indices 0 to 3, so normalized values step by 1/3: K-12 reads as 1/3, K-14
    // as 2/3 and K-20 as 1. The true makes 20 the current value as well as the default.
    auto s = std::make_unique<ParSwitch>();
    s->setDisplayName ("Metering mode");
    s->addOption (0.0f, "Normal");
    s->addOption (12.0f, "K-12");
    s->addOption (14.0f, "K-14");
    s->addOption (20.0f, "K-20");
    s->setDefaultRealValue (20.0f, true);
    return s;
}
} // namespace

TEST (ParSwitch, RealValuesSelectTheNearestOptionLowerIndexOnTies)
{
    auto s = makeMeteringSwitch();
    const std::pair<float, float> cases[] = {
        {13.0f, 12.0f}, // 1 from 12 and from 14: the lower index
        {17.0f, 14.0f}, // 3 from 14 and from 20
        {30.0f, 20.0f},
        {-5.0f, 0.0f},
        {14.0f, 14.0f},
        {1.0e30f, 0.0f}, // in float every distance is 1e30: a tie, the lower index
    };

    for (const auto& [real, selected] : cases)
    {
        s->setRealValue (real);
        EXPECT_EQ (s->realValue(), selected) << real;
        // The normalized value follows the chosen option: after 17 it is that of 14, 2/3.
        EXPECT_FLOAT_EQ (s->normalizedValue(), s->normalizedFromReal (selected));
    }
}

TEST (ParSwitch, NormalizedValuesRoundToAnIndexAndReadBackAsTheOptionsStep)
{
    // The index is the normalized value times 3, rounded: 0.16 gives 0.48 and stays at 0, while
    // 0.17 gives 0.51 and reaches 1. Values beyond 0 to 1 end at the first or last option, and NaN
    // selects the first.
    auto s = makeMeteringSwitch();
    const std::tuple<float, float, float> cases[] = {
        {0.5f, 14.0f, 2.0f / 3.0f}, // 1.5 rounds to index 2
        {-3.0f, 0.0f, 0.0f},
        {7.0f, 20.0f, 1.0f},
        {0.16f, 0.0f, 0.0f},
        {0.17f, 12.0f, 1.0f / 3.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f},
    };

    for (const auto& [normalized, real, readBack] : cases)
    {
        s->setNormalizedValue (normalized);
        EXPECT_EQ (s->realValue(), real) << normalized;
        EXPECT_FLOAT_EQ (s->normalizedValue(), readBack) << normalized;
        EXPECT_EQ (s->displayText(), s->textFromNormalized (readBack));
    }
}

TEST (ParSwitch, ChangeFlagOnlyForANewOption)
{
    auto s = makeMeteringSwitch();
    EXPECT_TRUE (s->isChanged());
    s->clearChanged();

    // 0.9 times 3 is 2.7, which rounds to index 3, the current option.
    s->setNormalizedValue (0.9f); // still K-20
    EXPECT_FALSE (s->isChanged());
    EXPECT_EQ (s->normalizedValue(), 1.0f);

    s->setRealValue (12.0f);
    EXPECT_TRUE (s->isChanged());
    s->clearChanged();
    s->setRealValue (12.0f);
    EXPECT_FALSE (s->isChanged());
}

TEST (ParSwitch, ChannelSwitchStartingAtMinusOne)
{
    ParSwitch s;
    // Seven options at indices 0 to 6. Labels run one above the real value, so 0 shows as "1".
    for (int i = -1; i <= 5; ++i)
        s.addOption ((float)i, i < 0 ? juce::String ("All") : juce::String (i + 1));
    s.setDefaultRealValue (-1.0f, true);

    EXPECT_EQ (s.normalizedFromReal (-1.0f), 0.0f);
    EXPECT_EQ (s.normalizedFromReal (5.0f), 1.0f);
    // Its first option equals the initial -1, yet the value is a proper one.
    EXPECT_EQ (s.realValue(), -1.0f);
    EXPECT_EQ (s.normalizedValue(), 0.0f);
    EXPECT_EQ (s.defaultRealValue(), -1.0f);
    EXPECT_EQ (s.displayText(), "All");

    // 0.5 times 6 is index 3, whose real value is -1 + 3 = 2.
    s.setNormalizedValue (0.5f);
    EXPECT_EQ (s.realValueRounded(), 2);
    EXPECT_EQ (s.displayText(), "3");
}

TEST (ParSwitch, TextsMatchLabelsExactly)
{
    auto s = makeMeteringSwitch();
    s->setDisplayText ("K-14");
    EXPECT_EQ (s->realValue(), 14.0f);

    // -1 reports that no label matches; it lies outside the normalized range, so it cannot be
    // mistaken for an option.
    EXPECT_EQ (s->normalizedFromText ("k-14"), -1.0f);
    s->setDisplayText ("k-14"); // no label: clamped to 0, the first option
    EXPECT_EQ (s->realValue(), 0.0f);
    EXPECT_EQ (s->displayText(), "Normal");
}

TEST (ParSwitch, XmlElementWithoutValueRestoresTheDefault)
{
    auto s = makeMeteringSwitch();
    s->setRealValue (12.0f);

    juce::XmlElement settings ("ORVANE_SETTINGS");
    s->writeXml (settings);
    ASSERT_NE (settings.getChildByName ("metering_mode"), nullptr);
    // The real value is stored, not the normalized 1/3.
    EXPECT_EQ (settings.getChildByName ("metering_mode")->getStringAttribute ("value"), "12.00000000000000000000");

    // Moves away from 12, so that the read has something to restore.
    s->setRealValue (0.0f);
    s->readXml (settings);
    EXPECT_EQ (s->realValue(), 12.0f);

    settings.getChildByName ("metering_mode")->removeAttribute ("value");
    s->readXml (settings);
    EXPECT_EQ (s->realValue(), 20.0f);

    // Text that is not a number reads as 0; the attribute name is case-sensitive.
    settings.getChildByName ("metering_mode")->setAttribute ("value", "loud");
    s->readXml (settings);
    EXPECT_EQ (s->realValue(), 0.0f);
    settings.getChildByName ("metering_mode")->removeAttribute ("value");
    settings.getChildByName ("metering_mode")->setAttribute ("VALUE", "14");
    s->readXml (settings);
    EXPECT_EQ (s->realValue(), 20.0f);
}

TEST (ParSwitch, ReaderOnAnotherThreadNeverSeesATornPair)
{
    // A host sets the switch on its thread while another reads it: every pair read is one option's.
    const auto switchUnderTest = makeMeteringSwitch();
    auto& mode = *switchUnderTest;

    std::atomic<bool> done{false};
    std::thread host ([&]
                      {
                          // Steps through all four options, so each write changes both numbers of
                          // the pair.
                          for (int i = 0; i < 200000; ++i)
                              mode.setNormalizedValue ((float) (i % 4) / 3.0f);
                          done = true; });

    int torn = 0, reads = 0;
    while (!done)
    {
        // Both numbers come from one call; two separate getters could have a write fall between
        // them and give a mixed pair, such as 12 with 1.0.
        const auto values = mode.values();
        torn += mode.normalizedFromReal (values.real) == values.normalized ? 0 : 1;
        ++reads;
    }
    host.join();
    EXPECT_EQ (torn, 0) << "of " << reads << " reads";
}
