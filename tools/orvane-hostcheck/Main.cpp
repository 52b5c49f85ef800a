// orvane-hostcheck [VST3_FOLDER]: loads each Orvane bundle found in the folder (default ~/.vst3)
// the way a DAW does, prints its identity and reported latency, plays two seconds of a generated
// signal through it and measures the delay of the output. Exits with 1 if a bundle is missing,
// fails to load, or does not delay the signal by exactly its reported latency.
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

bool check (juce::AudioPluginFormatManager& formats, const juce::File& bundle)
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

    const auto& description = *found.getFirst();
    juce::String error;
    auto instance = formats.createPluginInstance (description, sampleRate, blockSize, error);
    if (instance == nullptr)
    {
        std::cout << "  cannot be loaded: " << error << "\n";
        return false;
    }

    instance->prepareToPlay (sampleRate, blockSize);
    const int channels = juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
    const int latency = instance->getLatencySamples();

    std::cout << "  name      " << description.name << "\n"
              << "  vendor    " << description.manufacturerName << "\n"
              << "  version   " << description.version << "\n"
              << "  category  " << description.category << "\n"
              << "  channels  " << instance->getMainBusNumInputChannels() << " in, " << instance->getMainBusNumOutputChannels() << " out\n"
              << "  latency   " << latency << " samples\n";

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
    instance->releaseResources();

    const int delay = measureDelay (input, output);
    const bool ok = delay == latency && latency == 1024;
    std::cout << "  delay     " << (delay < 0 ? juce::String ("no delay matches the output") : juce::String (delay) + " samples")
              << (ok ? "  (OK: output = input delayed by the reported latency)" : "  (FAILED)") << "\n";
    return ok;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                       : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3");

    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());

    bool ok = true;
    for (auto name : {"Orvane (Stereo x64).vst3", "Orvane (Surround x64).vst3"})
        ok = check (formats, folder.getChildFile (name)) && ok;

    std::cout << (ok ? "All bundles pass." : "Some bundles FAILED.") << "\n";
    return ok ? 0 : 1;
}
