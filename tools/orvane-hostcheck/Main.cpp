// orvane-hostcheck [VST3_FOLDER [LV2_FOLDER]]: loads each Orvane bundle found in the folders (default
// ~/.vst3 and ~/.lv2) the way a DAW does, prints its identity and reported latency, plays two seconds
// of a generated signal through it and measures the delay of the output. Exits with 1 if a bundle is
// missing, fails to load, or does not delay the signal by exactly its reported latency.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <iostream>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int signalLength = 2 * 48000;
constexpr int longestDelay = 8192;

// A reproducible noise signal, different on every channel, so that only one delay matches.
juce::AudioBuffer<float> makeSignal (int channels)
{
    juce::AudioBuffer<float> signal (channels, signalLength);
    juce::Random random (20801);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < signalLength; ++i)
            signal.setSample (c, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
    return signal;
}

// The delay at which every output channel equals the input, or -1.
int measureDelay (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output)
{
    for (int delay = 0; delay <= longestDelay; ++delay)
    {
        bool matches = true;
        for (int c = 0; c < input.getNumChannels() && matches; ++c)
            for (int i = delay; i < signalLength && matches; ++i)
                matches = output.getSample (c, i) == input.getSample (c, i - delay);
        if (matches)
            return delay;
    }
    return -1;
}

// Loads the plug-in a description names, prints what a host sees of it, plays the signal through it
// and compares the delay of the output with the latency it reports.
bool checkInstance (juce::AudioPluginFormatManager& formats, const juce::PluginDescription& description)
{
    juce::String error;
    auto instance = formats.createPluginInstance (description, sampleRate, blockSize, error);
    if (instance == nullptr)
    {
        std::cout << "  cannot be loaded: " << error << "\n";
        return false;
    }

    instance->prepareToPlay (sampleRate, blockSize);
    const int channels = juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());

    std::cout << "  name      " << description.name << "\n"
              << "  vendor    " << description.manufacturerName << "\n"
              << "  version   " << description.version << "\n"
              << "  category  " << description.category << "\n"
              << "  channels  " << instance->getMainBusNumInputChannels() << " in, " << instance->getMainBusNumOutputChannels() << " out\n";

    const auto input = makeSignal (channels);
    juce::AudioBuffer<float> output (channels, signalLength);
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < signalLength; start += blockSize)
    {
        const int count = juce::jmin (blockSize, signalLength - start);
        block.setSize (channels, count, false, false, true);
        for (int c = 0; c < channels; ++c)
            block.copyFrom (c, 0, input, c, start, count);
        instance->processBlock (block, midi);
        for (int c = 0; c < channels; ++c)
            output.copyFrom (c, start, block, c, 0, count);
    }
    // Read after processing: an LV2 plug-in reports its latency through a port it writes in each block.
    const int latency = instance->getLatencySamples();
    instance->releaseResources();
    std::cout << "  latency   " << latency << " samples\n";

    const int delay = measureDelay (input, output);
    const bool ok = delay == latency && latency == 1024;
    std::cout << "  delay     " << (delay < 0 ? juce::String ("no delay matches the output") : juce::String (delay) + " samples")
              << (ok ? "  (OK: output = input delayed by the reported latency)" : "  (FAILED)") << "\n";
    return ok;
}
bool checkVst3 (juce::AudioPluginFormatManager& formats, const juce::File& bundle)
{
    std::cout << bundle.getFullPathName() << "\n";
    if (!bundle.isDirectory())
    {
        std::cout << "  missing\n";
        return false;
    }

    juce::OwnedArray<juce::PluginDescription> found;
    juce::VST3PluginFormat scanner;
    scanner.findAllTypesForFile (found, bundle.getFullPathName());
    if (found.isEmpty())
    {
        std::cout << "  no plug-in found in the bundle\n";
        return false;
    }
    return checkInstance (formats, *found.getFirst());
}

// An LV2 host finds a plug-in by its URI among the bundles of its search path (lv2, the format
// passed in, has searched the folder): the bundle must be there and the URI known.
bool checkLv2 (juce::AudioPluginFormatManager& formats, juce::LV2PluginFormat& lv2, const juce::File& bundle, const juce::String& uri)
{
    std::cout << bundle.getFullPathName() << "\n";
    if (!bundle.getChildFile ("manifest.ttl").existsAsFile())
    {
        std::cout << "  missing\n";
        return false;
    }

    juce::OwnedArray<juce::PluginDescription> found;
    lv2.findAllTypesForFile (found, uri);
    if (found.isEmpty())
    {
        std::cout << "  no plug-in " << uri << " found\n";
        return false;
    }
    std::cout << "  URI       " << uri << "\n";
    return checkInstance (formats, *found.getFirst());
}

} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                       : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3");

    const juce::File lv2Folder = argc > 2 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[2])
                                          : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".lv2");

    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());
    auto* lv2 = new juce::LV2PluginFormat();
    formats.addFormat (lv2);

    bool ok = true;
    for (auto name : {"Orvane (Stereo x64).vst3", "Orvane (Surround x64).vst3"})
        ok = checkVst3 (formats, folder.getChildFile (name)) && ok;

    lv2->searchPathsForPlugins (juce::FileSearchPath (lv2Folder.getFullPathName()), false, false);
    const std::pair<const char*, const char*> lv2Bundles[] = {
        {"Orvane (Stereo x64).lv2", "https://tessaro.audio/plugins/orvane/stereo"},
        {"Orvane (Surround x64).lv2", "https://tessaro.audio/plugins/orvane/surround"},
    };
    for (const auto& [name, uri] : lv2Bundles)
        ok = checkLv2 (formats, *lv2, lv2Folder.getChildFile (name), uri) && ok;

    std::cout << (ok ? "All bundles pass." : "Some bundles FAILED.") << "\n";
    return ok ? 0 : 1;
}
