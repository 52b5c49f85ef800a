/*
 * Runs a built LV2 plug-in inside the test process through JUCE's LV2 host. A successful load
 * yields an object owning both the format and the instance; prepare must come before any block is
 * processed, and may be repeated to change the rate or block size. Separately, two static
 * functions read or replace the settings in a saved host state by plain text search, without
 * parsing the Turtle.
 */
#include "HostedLv2Plugin.h"
#include "HostedProcessing.h"

juce::String HostedLv2Plugin::uriOf (OrvaneBuild build)
{
    return build == OrvaneBuild::stereo ? "https://tessaro.audio/plugins/orvane/stereo"
                                        : "https://tessaro.audio/plugins/orvane/surround";
}

juce::File HostedLv2Plugin::bundleOf (OrvaneBuild build)
{
    // <bundle>.lv2/<module>.so
    return juce::File (build == OrvaneBuild::stereo ? ORVANE_STEREO_LV2_MODULE : ORVANE_SURROUND_LV2_MODULE).getParentDirectory();
}

juce::MemoryBlock HostedLv2Plugin::stateWithSettings (const juce::MemoryBlock& hostState, const juce::XmlElement& settings)
{
    juce::MemoryBlock component;
    juce::AudioProcessor::copyXmlToBinary (settings, component);
    const auto text = hostState.toString();
    // Each search runs only if the one before it succeeded, so testing close covers all three
    // failures. In <u:StateString> "QUJD" property is 2, open 16 and close 21: both quotes are
    // kept and only 17 to 20 is replaced.
    const int property = text.indexOf (":StateString>");
    const int open = property < 0 ? -1 : text.indexOfChar (property, '"');
    const int close = open < 0 ? -1 : text.indexOfChar (open + 1, '"');
    if (close < 0)
        return {};
    // As the host's own state: the Turtle text without a terminating zero.
    const auto replaced = text.substring (0, open + 1) + component.toBase64Encoding() + text.substring (close);
    return juce::MemoryBlock (replaced.toRawUTF8(), replaced.getNumBytesAsUTF8());
}

std::unique_ptr<juce::XmlElement> HostedLv2Plugin::settingsIn (const juce::MemoryBlock& hostState)
{
    // The plug-in stores one string property, "<plug-in URI>:StateString", whose value is base64
    // (no quotes or escapes inside): find the property, then the quoted text after it.
    const auto text = hostState.toString();
    const int property = text.indexOf (":StateString>");
    if (property < 0)
        return {};
    const int open = text.indexOfChar (property, '"');
    const int close = open < 0 ? -1 : text.indexOfChar (open + 1, '"');
    if (close < 0)
        return {};

    // JUCE's base64 form starts with the byte count and a dot; text without them fails to decode
    // and gives null.
    juce::MemoryBlock component;
    if (!component.fromBase64Encoding (text.substring (open + 1, close)))
        return {};
    return HostedPlugin::settingsIn (component);
}

std::unique_ptr<HostedLv2Plugin> HostedLv2Plugin::load (OrvaneBuild build, juce::String& error, double sampleRate, int blockSize)
{
    std::unique_ptr<HostedLv2Plugin> plugin (new HostedLv2Plugin());
    plugin->format = std::make_unique<juce::LV2PluginFormat>();
    // The search path is the folder holding the bundle, so neighbouring bundles can turn up too;
    // the URI below picks the right one.
    plugin->format->searchPathsForPlugins (juce::FileSearchPath (bundleOf (build).getParentDirectory().getFullPathName()), false, false);

    juce::OwnedArray<juce::PluginDescription> found;
    plugin->format->findAllTypesForFile (found, uriOf (build));
    if (found.size() != 1)
    {
        error = "searching " + bundleOf (build).getParentDirectory().getFullPathName() + " for " + uriOf (build) + " found " + juce::String (found.size()) + " plug-ins";
        return {};
    }

    plugin->description = *found[0];
    plugin->instance = plugin->format->createInstanceFromDescription (plugin->description, sampleRate, blockSize, error);
    if (plugin->instance == nullptr)
        return {};
    return plugin;
}

HostedLv2Plugin::~HostedLv2Plugin()
{
    // Also runs when load gives up early, with instance still null, which release tolerates.
    release();
    instance.reset();
}

void HostedLv2Plugin::prepare (double sampleRate, int blockSize)
{
    // Ends an earlier activation first; on the first call this does nothing.
    release();
    instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);
    prepared = true;
}

void HostedLv2Plugin::release()
{
    if (prepared && instance != nullptr)
        instance->releaseResources();
    prepared = false;
}

int HostedLv2Plugin::getNumChannels() const
{
    // Inputs and outputs share one buffer, so 6 in and 2 out need 6 channels.
    return juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
}

void HostedLv2Plugin::process (juce::AudioBuffer<float>& block)
{
    // processBlock can leave events in the buffer, which would otherwise enter the next block.
    midi.clear();
    instance->processBlock (block, midi);
}

juce::AudioBuffer<float> HostedLv2Plugin::processInBlocks (const juce::AudioBuffer<float>& input, int blockSize)
{
    // With 1200 samples and a blockSize of 512, the blocks are 512, 512 and 176.
    return HostedProcessing::inBlocks (input, blockSize, getNumChannels(), [this] (juce::AudioBuffer<float>& block)
                                       { process (block); });
}

juce::AudioProcessorParameter* HostedLv2Plugin::findParameter (const juce::String& name) const
{
    return HostedProcessing::findParameter (*instance, name);
}
