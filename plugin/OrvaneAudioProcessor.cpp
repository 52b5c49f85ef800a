#include "OrvaneAudioProcessor.h"

OrvaneAudioProcessor::OrvaneAudioProcessor() : OrvaneAudioProcessor (OrvaneBuildVariant::ofThisBuild()) {}

OrvaneAudioProcessor::OrvaneAudioProcessor (const OrvaneBuildVariant& variantToUse)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Main In", variantToUse.defaultLayout, true)
                                .withOutput ("Main Out", variantToUse.defaultLayout, true)),
      variant (variantToUse)
{
    setLatencySamples (1024);
}

OrvaneAudioProcessor::~OrvaneAudioProcessor()
{
    removeAllActionListeners();
}
