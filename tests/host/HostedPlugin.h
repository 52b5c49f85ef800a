#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The two Orvane deliverables. */
enum class OrvaneBuild
{
    stereo,
    surround
};

/** How a build shows in test output. */
inline void PrintTo (OrvaneBuild build, std::ostream* stream)
{
    *stream << (build == OrvaneBuild::stereo ? "stereo" : "surround");
}

/** One built Orvane bundle loaded through JUCE's VST3 hosting, the way a DAW loads it: scanned
    from its bundle, instantiated, prepared and fed with blocks. Message thread (the tests' thread),
    which is also where the blocks are processed. */
class HostedPlugin
{
public:
    /** The plug-in module (the .so inside the bundle) of a build, as built. */
    static juce::File moduleFileOf (OrvaneBuild build);
    /** The ".vst3" bundle folder of a build, as built. */
    static juce::File bundleOf (OrvaneBuild build);
    /** The name hosts show, e.g. "Orvane (Stereo)". */
    static juce::String pluginNameOf (OrvaneBuild build);
    /** The plug-in's component state inside a state the host stored (base64 in "IComponent"); empty if there is none. */
    static juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostState);
    /** The settings element inside a plug-in's component state (which may hold binary headers before it), or null. */
    static std::unique_ptr<juce::XmlElement> settingsIn (const juce::MemoryBlock& component);

    /** Scans the bundle and creates one instance; null with a reason on failure. */
    static std::unique_ptr<HostedPlugin> load (OrvaneBuild build, juce::String& error,
                                               double sampleRate = 48000.0, int blockSize = 512);
    /** The same for a bundle anywhere on disk (e.g. a copy laid out differently). */
    static std::unique_ptr<HostedPlugin> loadBundle (const juce::File& bundle, juce::String& error,
                                                     double sampleRate = 48000.0, int blockSize = 512);
    ~HostedPlugin();

    //==============================================================================
    /** The description the scan produced (name, vendor, category, version, identifiers). */
    const juce::PluginDescription& getDescription() const noexcept { return description; }
    /** The hosted instance. */
    juce::AudioPluginInstance& getInstance() noexcept { return *instance; }

    /** The latency the plug-in's audio processor reports right now (IAudioProcessor::getLatencySamples),
        asked directly, without the framework's cached value; -1 if it cannot be asked. */
    int askLatencySamples() const;

    /** Activates the instance for the given rate and announced block size (in samples). */
    void prepare (double sampleRate, int blockSize);
    /** Deactivates the instance. */
    void release();
    /** Releases, applies the layout to the main buses (input, output) and reports whether it took. */
    bool setMainLayout (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output);

    /** Number of channels a block handed to process must have: max (input channels, output channels). */
    int getNumChannels() const;
    /** Processes one block in place. */
    void process (juce::AudioBuffer<float>& block);
    /** Processes one block through the plug-in's IAudioProcessor directly, with one input and one
        output bus as wide as the given buffers whatever layout the plug-in accepted, as some hosts
        do; false if the plug-in cannot be asked or refuses the block. */
    bool processWithHostBuses (juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output);
    /** Feeds the whole input in blocks of blockSize samples and returns the output. */
    juce::AudioBuffer<float> processInBlocks (const juce::AudioBuffer<float>& input, int blockSize);

    /** The parameter with the given name, or null. */
    juce::AudioProcessorParameter* findParameter (const juce::String& name) const;

private:
    HostedPlugin() = default;

    juce::AudioPluginFormatManager formats;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    bool prepared = false;
    juce::MidiBuffer midi;
};
