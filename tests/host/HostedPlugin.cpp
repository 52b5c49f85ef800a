/*
 * Loads a VST3 bundle, drives the instance through the framework's hosting, and goes past it to
 * the plug-in's own VST3 interfaces where a test needs the raw answer or raw buses. An object
 * reaches the caller only with an instance in it, so later methods use it unchecked. Changing the
 * layout deactivates the instance, so the order is layout, prepare, process. Saved states are
 * opened in two steps, from the host's wrapper to the component's bytes and from there to the
 * settings XML.
 */
#include "HostedPlugin.h"

#include "HostedProcessing.h"
#include <algorithm>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#pragma GCC diagnostic pop

juce::File HostedPlugin::moduleFileOf (OrvaneBuild build)
{
    return juce::File (build == OrvaneBuild::stereo ? ORVANE_STEREO_MODULE : ORVANE_SURROUND_MODULE);
}

juce::File HostedPlugin::bundleOf (OrvaneBuild build)
{
    // <bundle>.vst3/Contents/x86_64-linux/<module>.so
    return moduleFileOf (build).getParentDirectory().getParentDirectory().getParentDirectory();
}

juce::String HostedPlugin::pluginNameOf (OrvaneBuild build)
{
    return build == OrvaneBuild::stereo ? "Orvane (Stereo)" : "Orvane (Surround)";
}

std::unique_ptr<HostedPlugin> HostedPlugin::load (OrvaneBuild build, juce::String& error, double sampleRate, int blockSize)
{
    return loadBundle (bundleOf (build), error, sampleRate, blockSize);
}

std::unique_ptr<HostedPlugin> HostedPlugin::loadBundle (const juce::File& bundle, juce::String& error, double sampleRate, int blockSize)
{
    std::unique_ptr<HostedPlugin> plugin (new HostedPlugin());
    // The manager creates instances only through formats added to it, so this must precede
    // createPluginInstance; the separate scanner below serves the search alone.
    plugin->formats.addFormat (new juce::VST3PluginFormat());

    juce::OwnedArray<juce::PluginDescription> found;
    juce::VST3PluginFormat scanner;
    scanner.findAllTypesForFile (found, bundle.getFullPathName());
    // A bundle with no plug-in and one with several both fail here, so the description taken below
    // is unambiguous.
    if (found.size() != 1)
    {
        error = "scanning " + bundle.getFullPathName() + " found " + juce::String (found.size()) + " plug-ins";
        return {};
    }

    // Copied, because found deletes its entries when this function returns.
    plugin->description = *found[0];
    plugin->instance = plugin->formats.createPluginInstance (plugin->description, sampleRate, blockSize, error);
    if (plugin->instance == nullptr)
        return {};

    return plugin;
}

HostedPlugin::~HostedPlugin()
{
    // Also runs when loadBundle gives up early, with no instance yet; release then only clears the
    // flag.
    release();
}

// Puts the question to the plug-in's audio processor directly instead of reading the latency the
// hosting instance keeps. The visitor is called back during getExtensions, so its result is ready
// right after that call.
int HostedPlugin::askLatencySamples() const
{
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override
        {
            auto* component = client.getIComponentPtr();
            void* processor = nullptr;
            if (component != nullptr && component->queryInterface (Steinberg::Vst::IAudioProcessor_iid, &processor) == Steinberg::kResultOk)
            {
                auto* audioProcessor = static_cast<Steinberg::Vst::IAudioProcessor*> (processor);
                latency = (int)audioProcessor->getLatencySamples();
                // A successful queryInterface adds a reference, which is given back here; keeping
                // it would hold the plug-in alive after its instance is gone.
                audioProcessor->release();
            }
        }
        // Stays -1 when there is no VST3 client or no audio processor, which sets that case apart
        // from a true latency of 0.
        int latency = -1;
    } visitor;

    instance->getExtensions (visitor);
    return visitor.latency;
}

//==============================================================================
void HostedPlugin::prepare (double sampleRate, int blockSize)
{
    release();
    instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);
    prepared = true;
}

void HostedPlugin::release()
{
    if (prepared && instance != nullptr)
        instance->releaseResources();
    prepared = false;
}

bool HostedPlugin::setMainLayout (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
{
    // The layout is changed on an inactive instance. It stays inactive afterwards, even when the
    // result is false, so prepare must be called again before processing.
    release();
    auto layout = instance->getBusesLayout();
    if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
        return false;
    // Only the first bus in each direction is replaced; further buses keep the layout they had in
    // the copy.
    layout.inputBuses.getReference (0) = input;
    layout.outputBuses.getReference (0) = output;
    return instance->setBusesLayout (layout);
}

int HostedPlugin::getNumChannels() const
{
    return juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
}

void HostedPlugin::process (juce::AudioBuffer<float>& block)
{
    midi.clear();
    instance->processBlock (block, midi);
}

// Calls the plug-in's process function with buses shaped by the two buffers, not by the instance's
// layout: 6 input and 2 output channels arrive as exactly that. The instance must already be
// prepared, as nothing here activates it. The data carries no parameter changes, so unlike process
// this delivers none that are queued.
bool HostedPlugin::processWithHostBuses (juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        Visitor (juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out) :
            input (in), output (out) {}

        void visitVST3Client (const VST3Client& client) override
        {
            auto* component = client.getIComponentPtr();
            void* processor = nullptr;
            if (component == nullptr || component->queryInterface (Steinberg::Vst::IAudioProcessor_iid, &processor) != Steinberg::kResultOk)
                return;

            auto* audioProcessor = static_cast<Steinberg::Vst::IAudioProcessor*> (processor);
            Steinberg::Vst::AudioBusBuffers inputBus, outputBus;
            inputBus.numChannels = input.getNumChannels();
            // The plug-in gets the buffers' own channel pointers, so it writes its output straight
            // into the caller's buffer.
            inputBus.channelBuffers32 = const_cast<float**> (input.getArrayOfWritePointers());
            outputBus.numChannels = output.getNumChannels();
            outputBus.channelBuffers32 = const_cast<float**> (output.getArrayOfWritePointers());

            Steinberg::Vst::ProcessData data;
            data.processMode = Steinberg::Vst::kRealtime;
            data.symbolicSampleSize = Steinberg::Vst::kSample32;
            // One sample count serves both buses, hence the rule, asserted below, that both
            // buffers have the same length.
            data.numSamples = input.getNumSamples();
            data.numInputs = 1;
            data.numOutputs = 1;
            data.inputs = &inputBus;
            data.outputs = &outputBus;
            processed = audioProcessor->process (data) == Steinberg::kResultOk;
            audioProcessor->release();
        }

        juce::AudioBuffer<float>& input;
        juce::AudioBuffer<float>& output;
        // Remains false unless the processor was reached and reported success.
        bool processed = false;
    } visitor (input, output);

    jassert (input.getNumSamples() == output.getNumSamples());
    instance->getExtensions (visitor);
    return visitor.processed;
}

juce::AudioBuffer<float> HostedPlugin::processInBlocks (const juce::AudioBuffer<float>& input, int blockSize)
{
    return HostedProcessing::inBlocks (input, blockSize, getNumChannels(), [this] (juce::AudioBuffer<float>& block)
                                       { process (block); });
}

juce::AudioProcessorParameter* HostedPlugin::findParameter (const juce::String& name) const
{
    return HostedProcessing::findParameter (*instance, name);
}

juce::MemoryBlock HostedPlugin::componentStateOf (const juce::MemoryBlock& hostState)
{
    // Each step that fails leaves this block empty, and settingsIn turns an empty block into null,
    // so callers can chain the two and test once.
    juce::MemoryBlock component;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int)hostState.getSize()))
        if (auto* element = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (element->getAllSubText().trim());
    return component;
}

std::unique_ptr<juce::XmlElement> HostedPlugin::settingsIn (const juce::MemoryBlock& component)
{
    const auto* bytes = static_cast<const char*> (component.getData());
    const auto* end = bytes + component.getSize();
    // The opening tag is searched without its ">", so that attributes may follow the name. Bytes
    // before and after the element are skipped, whatever they hold.
    const std::string open ("<ORVANE_SETTINGS"), close ("</ORVANE_SETTINGS>");
    const auto* start = std::search (bytes, end, open.begin(), open.end());
    // Starts at the opening tag, so an earlier closing tag cannot match. If no opening tag was
    // found, the range is empty and stop is end too.
    const auto* stop = std::search (start, end, close.begin(), close.end());
    if (start == end || stop == end)
        return {};
    // The length includes the 18 characters of the closing tag: with start at offset 8 and stop at
    // 200, 192 + 18 = 210 bytes are parsed. Malformed XML gives null.
    return juce::parseXML (juce::String::fromUTF8 (start, (int)(stop - start + (int)close.size())));
}
