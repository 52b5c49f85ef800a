#pragma once

#include "HostedLv2Plugin.h"
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

/** What the host tests set up alike, for a build hosted through VST3 (HostedPlugin) or LV2
    (HostedLv2Plugin): the build loaded and prepared, a block to deliver queued changes, the settings
    the plug-in saves, its host-visible parameters and a test signal. Message thread. */
namespace HostedFixtures
{
/** The names of the ten host-visible parameters. */
inline const char* const visibleParameterNames[] = {"Metering mode", "Averaging algorithm", "Expand meter", "Show peaks", "Peak hold",
                                                    "Discrete meter", "Mono input", "Dim output", "Mute output", "Flip channels"};

/** The build loaded and prepared at 48 kHz for blocks of up to blockSize; null, with the reason as a
    test failure, when it does not load. */
template <typename Hosted>
std::unique_ptr<Hosted> loadPrepared (OrvaneBuild build, int blockSize = 512)
{
    juce::String error;
    auto plugin = Hosted::load (build, error, 48000.0, blockSize);
    EXPECT_NE (plugin, nullptr) << error;
    if (plugin != nullptr)
        plugin->prepare (48000.0, blockSize);
    return plugin;
}

/** Processes one silent block, which delivers queued parameter changes to the plug-in (and, in LV2,
    the plug-in's latency port to the host). */
template <typename Hosted>
void processOneBlock (Hosted& plugin)
{
    juce::AudioBuffer<float> block (plugin.getNumChannels(), 512);
    block.clear();
    plugin.process (block);
}

/** The settings element of the state the VST3 plug-in gives its host now (inside its component state), or null. */
inline std::unique_ptr<juce::XmlElement> settingsOf (HostedPlugin& plugin)
{
    juce::MemoryBlock state;
    plugin.getInstance().getStateInformation (state);
    return HostedPlugin::settingsIn (HostedPlugin::componentStateOf (state));
}

/** The settings element of the state the LV2 plug-in gives its host now (inside its state string), or null. */
inline std::unique_ptr<juce::XmlElement> settingsOf (HostedLv2Plugin& plugin)
{
    juce::MemoryBlock state;
    plugin.getInstance().getStateInformation (state);
    return HostedLv2Plugin::settingsIn (state);
}

/** The "value" of a setting, or -1000 when the settings do not hold it. */
inline double valueIn (const juce::XmlElement& settings, const char* tag)
{
    auto* element = settings.getChildByName (tag);
    return element != nullptr ? element->getDoubleAttribute ("value", -1000.0) : -1000.0;
}

/** The instance's parameters without the host's bypass: the plug-in's own. */
inline juce::Array<juce::AudioProcessorParameter*> parametersWithoutBypass (juce::AudioProcessor& instance)
{
    auto* bypass = instance.getBypassParameter();
    juce::Array<juce::AudioProcessorParameter*> parameters;
    for (auto* parameter : instance.getParameters())
        if (parameter != bypass)
            parameters.add (parameter);
    return parameters;
}

/** A sample of a signal that differs on every channel and never repeats within a test's length. */
inline float inputSample (int channel, int index)
{
    return 0.5f * std::sin (0.0123f * (float)index * (float)(channel + 1)) + 0.001f * (float)channel;
}

/** length samples of a signal on every channel (inputSample unless another is given). */
inline juce::AudioBuffer<float> makeInput (int channels, int length, float (*sample) (int channel, int index) = inputSample)
{
    juce::AudioBuffer<float> input (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            input.setSample (c, i, sample (c, i));
    return input;
}
} // namespace HostedFixtures
