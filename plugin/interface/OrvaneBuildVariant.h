#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace orvane
{

/** The values in which the surround build and the stereo build differ. Both builds are compiled from
    the same sources; each plug-in (and each tool) picks its variant through ofThisBuild(). */
struct OrvaneBuildVariant
{
    /** The plug-in name hosts show, e.g. "Orvane (Stereo)". */
    juce::String pluginName;
    /** The four-character plug-in code. */
    juce::String pluginCode;
    /** True for the surround build. */
    bool isSurround = false;
    /** Default layout of both main buses. */
    juce::AudioChannelSet defaultLayout;
    /** Layouts accepted on the main buses (input = output). */
    juce::Array<juce::AudioChannelSet> acceptedLayouts;
    /** Highest channel number offered by "Validation audio channel" (2 or 6). */
    int validationChannelCount = 2;

    /** The stereo build: mono and stereo, default stereo. */
    static const OrvaneBuildVariant& stereo();
    /** The surround build: stereo, 5.0 and 5.1, default 5.1. */
    static const OrvaneBuildVariant& surround();
    /** The variant this module was built as (defined per build in plugin/entry/). */
    static const OrvaneBuildVariant& ofThisBuild();
};
} // namespace orvane
