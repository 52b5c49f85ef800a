// Compiled into each plug-in and executable with ORVANE_SURROUND_BUILD set to 0 or 1: this is the
// one place where the build decides which variant it is.
#include "plugin/OrvaneAudioProcessor.h"

#ifndef ORVANE_SURROUND_BUILD
#error "ORVANE_SURROUND_BUILD must be defined by the build"
#endif

const orvane::OrvaneBuildVariant& orvane::OrvaneBuildVariant::ofThisBuild()
{
#if ORVANE_SURROUND_BUILD
    return surround();
#else
    return stereo();
#endif
}

/** The framework's creation function: one processor per plug-in instance, owned by the wrapper. */
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new orvane::OrvaneAudioProcessor();
}
