/*
 * Holds the fixed values of the two builds, one constant object for each.
 */
#include "plugin/interface/OrvaneBuildVariant.h"

namespace orvane
{

const OrvaneBuildVariant& OrvaneBuildVariant::stereo()
{
    // Built on the first call, which C++ makes safe across threads; later calls return the same
    // object.
    static const OrvaneBuildVariant variant{"Orvane (Stereo)", "orvt", false, juce::AudioChannelSet::stereo(), {juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo()}, 2};
    return variant;
}

const OrvaneBuildVariant& OrvaneBuildVariant::surround()
{
    static const OrvaneBuildVariant variant{"Orvane (Surround)", "orvS", true, juce::AudioChannelSet::create5point1(), {juce::AudioChannelSet::stereo(), juce::AudioChannelSet::create5point0(), juce::AudioChannelSet::create5point1()}, 6};
    return variant;
}
} // namespace orvane
