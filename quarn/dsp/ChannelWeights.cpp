/*
 * Turns a channel's index or speaker type into the factor its loudness counts with. Each path
 * first settles on a role and passes it to weightOf, so the factors are chosen in one place. The
 * role comes from the caller, from the channel's type in a layout or, where that type is in none
 * of the lists, from the channel count.
 */
#include "quarn/dsp/ChannelWeights.h"

#include <algorithm>
#include <iterator>

namespace quarn::dsp
{
double ChannelWeights::weightOf (Role role) noexcept
{
    // There is no default label, so a compiler can warn when a new role is not handled. Front
    // leaves the switch for the final return, which also covers values outside the enumerators.
    switch (role)
    {
        case Role::surround:
            return surroundWeight;
        case Role::height:
            return heightWeight;
        case Role::lowFrequencyEffects:
            return lowFrequencyEffectsWeight;
        case Role::front:
            break;
    }
    return frontWeight;
}

ChannelWeights::Role ChannelWeights::roleForChannelCount (int channel, int numberOfChannels) noexcept
{
    // The index is not checked against the count: one beyond it matches no test and counts as
    // front.
    if (numberOfChannels == 5 && (channel == 3 || channel == 4))
        return Role::surround;
    if (numberOfChannels == 6 && channel == 3)
        return Role::lowFrequencyEffects;
    if (numberOfChannels == 6 && (channel == 4 || channel == 5))
        return Role::surround;
    return Role::front;
}

double ChannelWeights::weightForChannelCount (int channel, int numberOfChannels) noexcept
{
    return weightOf (roleForChannelCount (channel, numberOfChannels));
}

std::vector<double> ChannelWeights::forChannelCount (int numberOfChannels)
{
    // A negative count gives an empty vector; cast straight to size_t it would ask for a huge one.
    // Six channels give 1, 1, 1, 0, 1.41, 1.41.
    std::vector<double> weights ((size_t)std::max (numberOfChannels, 0));
    for (size_t c = 0; c < weights.size(); ++c)
        weights[c] = weightForChannelCount ((int)c, numberOfChannels);
    return weights;
}

std::vector<double> ChannelWeights::forRoles (const std::vector<Role>& roles)
{
    std::vector<double> weights;
    weights.reserve (roles.size());
    for (const auto role : roles)
        weights.push_back (weightOf (role));
    return weights;
}

ChannelWeights::Role ChannelWeights::roleInLayout (const juce::AudioChannelSet& layout, int channel) noexcept
{
    using Type = juce::AudioChannelSet::ChannelType;
    static constexpr Type fronts[] = {Type::left, Type::right, Type::centre, Type::leftCentre, Type::rightCentre, Type::wideLeft, Type::wideRight};
    static constexpr Type surrounds[] = {Type::leftSurround, Type::rightSurround, Type::centreSurround, Type::leftSurroundSide,
                                         Type::rightSurroundSide, Type::leftSurroundRear, Type::rightSurroundRear};
    static constexpr Type heights[] = {Type::topMiddle, Type::topFrontLeft, Type::topFrontCentre, Type::topFrontRight, Type::topRearLeft,
                                       Type::topRearCentre, Type::topRearRight, Type::topSideLeft, Type::topSideRight};
    static constexpr Type lowFrequencyEffects[] = {Type::LFE, Type::LFE2};

    const auto type = layout.getTypeOfChannel (channel);
    const auto isIn = [type] (const auto& types)
    { return std::find (std::begin (types), std::end (types), type) != std::end (types); };
    if (isIn (fronts))
        return Role::front;
    if (isIn (surrounds))
        return Role::surround;
    if (isIn (heights))
        return Role::height;
    if (isIn (lowFrequencyEffects))
        return Role::lowFrequencyEffects;
    // Six discrete channels, for instance, are treated as 5.1: index 3 becomes LFE, 4 and 5 become
    // surrounds.
    return roleForChannelCount (channel, layout.size());
}

double ChannelWeights::weightInLayout (const juce::AudioChannelSet& layout, int channel) noexcept
{
    return weightOf (roleInLayout (layout, channel));
}
} // namespace quarn::dsp
