#include "LoudnessChannelLayout.h"

extern "C"
{
#include <libavutil/channel_layout.h>
}

using Role = quarn::dsp::ChannelWeights::Role;

namespace
{
/** The role of one of FFmpeg's channels after ITU-R BS.1770-4: the surrounds of 5.x and the side and
    back surrounds of 6.1 and 7.x are surrounds, every channel above (or below) the listener is a
    height channel, and a channel without a place (unknown, ambisonic, a down-mix) is taken as front,
    so that nothing is raised or left out. */
Role roleOf (int id)
{
    switch (id)
    {
        case AV_CHAN_LOW_FREQUENCY:
        case AV_CHAN_LOW_FREQUENCY_2:
            return Role::lowFrequencyEffects;
        case AV_CHAN_BACK_LEFT:
        case AV_CHAN_BACK_RIGHT:
        case AV_CHAN_BACK_CENTER:
        case AV_CHAN_SIDE_LEFT:
        case AV_CHAN_SIDE_RIGHT:
        case AV_CHAN_SURROUND_DIRECT_LEFT:
        case AV_CHAN_SURROUND_DIRECT_RIGHT:
            return Role::surround;
        case AV_CHAN_TOP_CENTER:
        case AV_CHAN_TOP_FRONT_LEFT:
        case AV_CHAN_TOP_FRONT_CENTER:
        case AV_CHAN_TOP_FRONT_RIGHT:
        case AV_CHAN_TOP_BACK_LEFT:
        case AV_CHAN_TOP_BACK_CENTER:
        case AV_CHAN_TOP_BACK_RIGHT:
        case AV_CHAN_TOP_SIDE_LEFT:
        case AV_CHAN_TOP_SIDE_RIGHT:
        case AV_CHAN_BOTTOM_FRONT_CENTER:
        case AV_CHAN_BOTTOM_FRONT_LEFT:
        case AV_CHAN_BOTTOM_FRONT_RIGHT:
            return Role::height;
        default:
            return Role::front;
    }
}

juce::String nameOf (int id)
{
    char text[32] = {};
    if (av_channel_name (text, sizeof (text), (AVChannel)id) < 0)
        return "?";
    return text;
}
} // namespace

LoudnessChannelLayout::LoudnessChannelLayout (const std::vector<int>& channelIds, int numberOfChannels)
{
    if ((int)channelIds.size() != numberOfChannels)
    {
        for (int c = 0; c < numberOfChannels; ++c)
            roles.push_back (quarn::dsp::ChannelWeights::roleForChannelCount (c, numberOfChannels));
        // One or two channels leave no doubt (and many mono and stereo files name no layout).
        if (numberOfChannels <= 2)
        {
            name = numberOfChannels == 1 ? "mono" : "stereo";
            return;
        }
        const char* taken = numberOfChannels == 5   ? "L R C Ls Rs"
                            : numberOfChannels == 6 ? "L R C LFE Ls Rs"
                                                    : "every channel a front channel, weighted 1.0";
        note = "NOTE: the file names no channel layout; its " + juce::String (numberOfChannels) + " channels are taken by their count (" + taken + ")";
        return;
    }

    int frontAndSurround = 0, lowFrequency = 0, height = 0;
    for (const int id : channelIds)
    {
        roles.push_back (roleOf (id));
        channelNames.add (nameOf (id));
        switch (roles.back())
        {
            case Role::lowFrequencyEffects:
                ++lowFrequency;
                break;
            case Role::height:
                ++height;
                break;
            default:
                ++frontAndSurround;
        }
    }
    if (numberOfChannels == 1 && channelIds[0] == AV_CHAN_FRONT_CENTER)
        name = "mono";
    else if (numberOfChannels == 2 && channelIds[0] == AV_CHAN_FRONT_LEFT && channelIds[1] == AV_CHAN_FRONT_RIGHT)
        name = "stereo";
    else
        name = juce::String (frontAndSurround) + "." + juce::String (lowFrequency) + (height > 0 ? "." + juce::String (height) : juce::String());
}
