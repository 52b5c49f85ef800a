// orvane-hostcheck [VST3_FOLDER]: loads each Orvane bundle found in the folder (default ~/.vst3)
// the way a DAW does, prints its identity and reported latency, plays two seconds of a generated
// signal through it and measures the delay of the output. Exits with 1 if a bundle is missing,
// lacks a loadable FFTW library, fails to load, or does not delay the signal by exactly its reported
// latency; with 2 for bad options.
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

const char* helpText()
{
    return "Usage: orvane-hostcheck [VST3_FOLDER]\n"
           "\n"
           "Loads \"Orvane (Stereo x64).vst3\" and \"Orvane (Surround x64).vst3\" from VST3_FOLDER (default\n"
           "~/.vst3) through the framework's VST3 hosting, as a host does, and prints what a host sees of\n"
           "each: name, vendor, version, category, channels and latency. It checks that the FFTW library\n"
           "the bundle loads at run time (Contents/x86_64-linux/orvane/fftw/" ORVANE_FFTW_FILE_NAME ") is there\n"
           "and has FFTW's functions, and that two seconds of a generated signal come out delayed by\n"
           "exactly the reported latency (1024 samples).\n"
           "\n"
           "Options:\n"
           "  --help    this text.\n"
           "  --        ends the options (for a VST3_FOLDER that starts with a dash).\n"
           "\n"
           "Exit status: 0 all bundles pass, 1 a bundle is missing or fails, 2 bad options.\n";
}

/** Why the FFTW library of a bundle's module cannot serve the meter; empty when it can. The plug-in
    loads it from "orvane/fftw/" beside its module and needs these seven functions. */
juce::String fftwProblem (const juce::File& bundle)
{
    const auto library = bundle.getChildFile ("Contents/x86_64-linux/orvane/fftw/" ORVANE_FFTW_FILE_NAME);
    if (!library.existsAsFile())
        return "FFTW library missing: " + library.getFullPathName();

    juce::DynamicLibrary loaded;
    if (!loaded.open (library.getFullPathName()))
        return "FFTW library cannot be loaded (not a library?): " + library.getFullPathName();

    for (auto* function : {"fftwf_alloc_real", "fftwf_alloc_complex", "fftwf_free", "fftwf_plan_dft_r2c_1d",
                           "fftwf_plan_dft_c2r_1d", "fftwf_destroy_plan", "fftwf_execute"})
        if (loaded.getFunction (function) == nullptr)
            return juce::String ("FFTW library lacks ") + function + ": " + library.getFullPathName();
    return {};
}

bool check (juce::AudioPluginFormatManager& formats, const juce::File& bundle)
{
    std::cout << bundle.getFullPathName() << "\n";
    if (!bundle.isDirectory())
    {
        std::cout << "  missing\n";
        return false;
    }

    // Without the library the bundle loads and passes audio but meters nothing: a failure all the same.
    const auto fftw = fftwProblem (bundle);
    std::cout << "  fftw      " << (fftw.isEmpty() ? juce::String ("OK") : fftw + "  (FAILED)") << "\n";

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
    const bool delayOk = delay == latency && latency == 1024;
    std::cout << "  delay     " << (delay < 0 ? juce::String ("no delay matches the output") : juce::String (delay) + " samples")
              << (delayOk ? "  (OK: output = input delayed by the reported latency)" : "  (FAILED)") << "\n";
    return delayOk && fftw.isEmpty();
}
} // namespace

int main (int argc, char** argv)
{
    juce::String folderName;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (juce::CharPointer_UTF8 (argv[i]));
        if (!optionsEnded && (argument == "--help" || argument == "-h"))
        {
            std::cout << helpText();
            std::cout.flush();
            return std::cout.good() ? 0 : 1;
        }
        if (!optionsEnded && argument == "--")
            optionsEnded = true;
        else if (!optionsEnded && argument.startsWith ("-") && argument != "-")
        {
            std::cerr << "orvane-hostcheck: error: unknown option " << argument << " (see --help)\n";
            return 2;
        }
        else if (folderName.isNotEmpty())
        {
            std::cerr << "orvane-hostcheck: error: only one VST3_FOLDER can be checked at a time (see --help)\n";
            return 2;
        }
        else
            folderName = argument;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder = folderName.isNotEmpty() ? juce::File::getCurrentWorkingDirectory().getChildFile (folderName)
                                                      : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3");

    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());

    bool ok = true;
    for (auto name : {"Orvane (Stereo x64).vst3", "Orvane (Surround x64).vst3"})
        ok = check (formats, folder.getChildFile (name)) && ok;

    std::cout << (ok ? "All bundles pass." : "Some bundles FAILED.") << "\n";
    return ok ? 0 : 1;
}
