#include <gtest/gtest.h>
#include "quarn/dsp/ChannelWeights.h"

#include <vector>

using quarn::dsp::ChannelWeights;
using Role = ChannelWeights::Role;

TEST (ChannelWeights, ByChannelCountFrontsOneSurroundsOnePointFourOneLfeLeftOut)
{
    // BS.1770-4: L, R, C 1.0, Ls, Rs 1.41, the LFE not counted; a count without a known layout
    // neither leaves out nor raises any channel.
    const std::pair<int, std::vector<double>> cases[] = {
        {0, {}},
        {1, {1.0}},
        {2, {1.0, 1.0}},
        {3, {1.0, 1.0, 1.0}},
        {5, {1.0, 1.0, 1.0, 1.41, 1.41}},
        {6, {1.0, 1.0, 1.0, 0.0, 1.41, 1.41}},
        {8, std::vector<double> (8, 1.0)},
    };
    for (const auto& [count, weights] : cases)
    {
        EXPECT_EQ (ChannelWeights::forChannelCount (count), weights) << count;
        for (int c = 0; c < count; ++c)
            EXPECT_EQ (ChannelWeights::weightForChannelCount (c, count), weights[(size_t)c]) << count << ", channel " << c;
    }
}

TEST (ChannelWeights, ByRolesAndByAHostsLayout)
{
    EXPECT_EQ (ChannelWeights::forRoles ({Role::front, Role::surround, Role::height, Role::lowFrequencyEffects}),
               (std::vector<double>{1.0, 1.41, 1.0, 0.0}));

    // JUCE orders a set's channels by type: 5.0 is L R C Ls Rs, 5.1 L R C LFE Ls Rs, 7.1 L R C LFE
    // Lss Rss Lsr Rsr, 7.1.4 L R C LFE Lss Rss, four heights, Lsr Rsr.
    const std::pair<juce::AudioChannelSet, std::vector<double>> cases[] = {
        {juce::AudioChannelSet::mono(), {1.0}},
        {juce::AudioChannelSet::stereo(), {1.0, 1.0}},
        {juce::AudioChannelSet::create5point0(), {1.0, 1.0, 1.0, 1.41, 1.41}},
        {juce::AudioChannelSet::create5point1(), {1.0, 1.0, 1.0, 0.0, 1.41, 1.41}},
        {juce::AudioChannelSet::create7point1(), {1.0, 1.0, 1.0, 0.0, 1.41, 1.41, 1.41, 1.41}},
        {juce::AudioChannelSet::create7point1point4(), {1.0, 1.0, 1.0, 0.0, 1.41, 1.41, 1.0, 1.0, 1.0, 1.0, 1.41, 1.41}},
        // Channels without a speaker place take the weights of their count.
        {juce::AudioChannelSet::discreteChannels (6), {1.0, 1.0, 1.0, 0.0, 1.41, 1.41}},
    };
    for (const auto& [layout, weights] : cases)
    {
        ASSERT_EQ (layout.size(), (int)weights.size()) << layout.getDescription();
        for (int c = 0; c < layout.size(); ++c)
            EXPECT_EQ (ChannelWeights::weightInLayout (layout, c), weights[(size_t)c]) << layout.getDescription() << ", channel " << c;
    }
}
