#pragma once

#include "quarn/dsp/ChannelWeights.h"

#include <juce_core/juce_core.h>

#include <vector>

/** The channel layout of a decoded file as the loudness measures weigh it: each channel's role
    (front, surround, height, LFE) from FFmpeg's channel of it, the layout's name ("mono", "stereo",
    "4.0", "5.1", "6.1", "7.1", "7.1.4", …) and each channel's short name ("FL", "LFE", "TFL", …).
    A file that names no layout is taken by its channel count, with a note saying so.

    Threads: any; it holds values only. */
class LoudnessChannelLayout
{
public:
    /** From FFmpeg's channel (AVChannel value) of each channel; channelIds empty when the file
        names no layout, which takes the numberOfChannels by their count. */
    LoudnessChannelLayout (const std::vector<int>& channelIds, int numberOfChannels);

    const std::vector<quarn::dsp::ChannelWeights::Role>& getRoles() const noexcept { return roles; }
    std::vector<double> getWeights() const { return quarn::dsp::ChannelWeights::forRoles (roles); }
    /** The layout's name; empty when the file names none. */
    const juce::String& getName() const noexcept { return name; }
    /** Each channel's short name; empty when the file names no layout. */
    const juce::StringArray& getChannelNames() const noexcept { return channelNames; }
    /** A note for the user when the layout was taken from the channel count; else empty. */
    const juce::String& getNote() const noexcept { return note; }

private:
    std::vector<quarn::dsp::ChannelWeights::Role> roles;
    juce::String name, note;
    juce::StringArray channelNames;
};
