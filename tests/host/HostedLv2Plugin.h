#pragma once

#include "HostedPlugin.h"

/** One built Orvane LV2 bundle loaded through JUCE's LV2 hosting, the way an LV2 host loads it: the
    build's bundle folder searched, the plug-in found by its URI, instantiated, prepared and fed with
    blocks. Message thread (the tests' thread), which is also where the blocks are processed unless a
    test runs an audio thread of its own. */
class HostedLv2Plugin
{
public:
    /** The plug-in's URI, which hosts store in their sessions. */
    static juce::String uriOf (OrvaneBuild build);
    /** The ".lv2" bundle folder of a build, as built. */
    static juce::File bundleOf (OrvaneBuild build);
    /** The settings element inside a state the host stored (the plug-in's state string in the host's
        Turtle text holds the plug-in's state in base64), or null. */
    static std::unique_ptr<juce::XmlElement> settingsIn (const juce::MemoryBlock& hostState);
    /** A copy of a state the host stored whose plug-in state string holds the given settings instead;
        empty when the state has no state string. */
    static juce::MemoryBlock stateWithSettings (const juce::MemoryBlock& hostState, const juce::XmlElement& settings);

    /** Searches the build's bundle folder and creates one instance; null with a reason on failure. */
    static std::unique_ptr<HostedLv2Plugin> load (OrvaneBuild build, juce::String& error,
                                                  double sampleRate = 48000.0, int blockSize = 512);
    ~HostedLv2Plugin();

    //==============================================================================
    /** The description the search produced (name, vendor, URI, channels). */
    const juce::PluginDescription& getDescription() const noexcept { return description; }
    /** The hosted instance. */
    juce::AudioPluginInstance& getInstance() noexcept { return *instance; }

    /** Activates the instance for the given rate and maximum block size (in samples). */
    void prepare (double sampleRate, int blockSize);
    /** Deactivates the instance. */
    void release();

    /** Number of channels a block handed to process must have: max (input channels, output channels). */
    int getNumChannels() const;
    /** Processes one block in place. */
    void process (juce::AudioBuffer<float>& block);
    /** Feeds the whole input in blocks of blockSize samples and returns the output. */
    juce::AudioBuffer<float> processInBlocks (const juce::AudioBuffer<float>& input, int blockSize);

    /** The parameter with the given name, or null. */
    juce::AudioProcessorParameter* findParameter (const juce::String& name) const;

private:
    HostedLv2Plugin() = default;

    std::unique_ptr<juce::LV2PluginFormat> format;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    bool prepared = false;
    juce::MidiBuffer midi;
};
