// orvane-hostcheck [VST3_FOLDER] [--lv2 LV2_FOLDER]: loads each Orvane bundle found in the folders
// (without arguments ~/.vst3 and ~/.lv2) the way a DAW does, prints its identity and reported latency,
// plays two seconds of a generated signal through it and measures the delay of the output. Exits with 1 if a bundle is missing,
// lacks a loadable FFTW library, fails to load, or does not delay the signal by exactly its reported
// latency; with 2 for bad options.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "tools/common/ArgumentBytes.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int signalLength = 2 * 48000;
constexpr int longestDelay = 8192;

/** The folders given by names that are not UTF-8: the path each is opened by (/proc/self/fd/N) and
    the name it is shown by (U+FFFD for each malformed part). */
std::vector<std::pair<juce::String, juce::String>> shownFolders;

/** A path as the user named it: a folder opened by its bytes is shown by its name. */
juce::String shown (const juce::String& path)
{
    for (const auto& [opened, name] : shownFolders)
        if (path == opened || path.startsWith (opened + "/"))
            return name + path.substring (opened.length());
    return path;
}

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
    return "Usage: orvane-hostcheck [VST3_FOLDER] [--lv2 LV2_FOLDER]\n"
           "\n"
           "Loads \"Orvane (Stereo x64).vst3\" and \"Orvane (Surround x64).vst3\" from VST3_FOLDER (default\n"
           "~/.vst3) through the framework's VST3 hosting, and \"Orvane (Stereo x64).lv2\" and \"Orvane\n"
           "(Surround x64).lv2\" by their URIs from LV2_FOLDER through its LV2 hosting, as a host does, and\n"
           "prints what a host sees of each: name, vendor, version, category, channels and latency. Without\n"
           "arguments both installed formats are checked (~/.vst3 and ~/.lv2); with a VST3_FOLDER the LV2\n"
           "bundles only when --lv2 names their folder. It checks that the FFTW library the bundle loads at\n"
           "run time (orvane/fftw/" ORVANE_FFTW_FILE_NAME " beside the module) is there and has FFTW's functions,\n"
           "and that two seconds of a generated signal come out delayed by exactly the reported latency\n"
           "(1024 samples).\n"
           "\n"
           "Options:\n"
           "  --lv2 LV2_FOLDER  the folder of the LV2 bundles.\n"
           "  --help            this text.\n"
           "  --                ends the options (for a VST3_FOLDER that starts with a dash).\n"
           "\n"
           "Exit status: 0 all bundles pass, 1 a bundle is missing or fails, 2 bad options or a folder that\n"
           "is none.\n";
}

/** Why the FFTW library of a module (in the folder moduleFolder) cannot serve the meter; empty when it
    can. The plug-in loads it from "orvane/fftw/" beside its module and needs these seven functions. */
juce::String fftwProblem (const juce::File& moduleFolder)
{
    const auto library = moduleFolder.getChildFile ("orvane/fftw/" ORVANE_FFTW_FILE_NAME);
    if (!library.existsAsFile())
        return "FFTW library missing: " + shown (library.getFullPathName());

    juce::DynamicLibrary loaded;
    if (!loaded.open (library.getFullPathName()))
        return "FFTW library cannot be loaded (not a library?): " + shown (library.getFullPathName());

    for (auto* function : {"fftwf_alloc_real", "fftwf_alloc_complex", "fftwf_free", "fftwf_plan_dft_r2c_1d",
                           "fftwf_plan_dft_c2r_1d", "fftwf_destroy_plan", "fftwf_execute"})
        if (loaded.getFunction (function) == nullptr)
            return juce::String ("FFTW library lacks ") + function + ": " + shown (library.getFullPathName());
    return {};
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
    const bool delayOk = delay == latency && latency == 1024;
    std::cout << "  delay     " << (delay < 0 ? juce::String ("no delay matches the output") : juce::String (delay) + " samples")
              << (delayOk ? "  (OK: output = input delayed by the reported latency)" : "  (FAILED)") << "\n";
    return delayOk;
}

// Prints and returns the FFTW problem of a module folder. Without the library the bundle loads and
// passes audio but meters nothing: a failure all the same.
juce::String checkFftw (const juce::File& moduleFolder)
{
    const auto fftw = fftwProblem (moduleFolder);
    std::cout << "  fftw      " << (fftw.isEmpty() ? juce::String ("OK") : fftw + "  (FAILED)") << "\n";
    return fftw;
}

bool checkVst3 (juce::AudioPluginFormatManager& formats, const juce::File& bundle)
{
    std::cout << shown (bundle.getFullPathName()) << "\n";
    if (!bundle.isDirectory())
    {
        std::cout << "  missing\n";
        return false;
    }
    const auto fftw = checkFftw (bundle.getChildFile ("Contents/x86_64-linux"));

    juce::OwnedArray<juce::PluginDescription> found;
    juce::VST3PluginFormat scanner;
    scanner.findAllTypesForFile (found, bundle.getFullPathName());
    if (found.isEmpty())
    {
        std::cout << "  no plug-in found in the bundle\n";
        return false;
    }
    return checkInstance (formats, *found.getFirst()) && fftw.isEmpty();
}

// An LV2 host finds a plug-in by its URI among the bundles of its search path (lv2, the format
// passed in, has searched the folder): the bundle must be there and the URI known.
bool checkLv2 (juce::AudioPluginFormatManager& formats, juce::LV2PluginFormat& lv2, const juce::File& bundle, const juce::String& uri)
{
    std::cout << shown (bundle.getFullPathName()) << "\n";
    if (!bundle.getChildFile ("manifest.ttl").existsAsFile())
    {
        std::cout << "  missing\n";
        return false;
    }
    const auto fftw = checkFftw (bundle);

    juce::OwnedArray<juce::PluginDescription> found;
    lv2.findAllTypesForFile (found, uri);
    if (found.isEmpty())
    {
        std::cout << "  no plug-in " << uri << " found\n";
        return false;
    }
    std::cout << "  URI       " << uri << "\n";
    return checkInstance (formats, *found.getFirst()) && fftw.isEmpty();
}
} // namespace

int main (int argc, char** argv)
{
    // The arguments stay bytes until checked: a folder name need not be UTF-8, the framework's
    // strings must be, so such a name is opened by its bytes (ArgumentBytes::getOpenablePath).
    std::optional<ArgumentBytes> folderArgument, lv2FolderArgument;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i)
    {
        const ArgumentBytes argument (argv[i]);
        const auto& bytes = argument.getBytes();
        if (!optionsEnded && (bytes == "--help" || bytes == "-h"))
        {
            std::cout << helpText();
            std::cout.flush();
            return std::cout.good() ? 0 : 1;
        }
        if (!optionsEnded && bytes == "--")
            optionsEnded = true;
        else if (!optionsEnded && bytes == "--lv2")
        {
            if (i + 1 >= argc)
            {
                std::cerr << "orvane-hostcheck: error: --lv2 needs a folder (see --help)\n";
                return 2;
            }
            lv2FolderArgument.emplace (argv[++i]);
        }
        else if (!optionsEnded && bytes.size() > 1 && bytes[0] == '-')
        {
            std::cerr << "orvane-hostcheck: error: unknown option " << (argument.isUtf8() ? bytes : argument.toEscapedBytes().toStdString()) << " (see --help)\n";
            return 2;
        }
        else if (folderArgument)
        {
            std::cerr << "orvane-hostcheck: error: only one VST3_FOLDER can be checked at a time (see --help)\n";
            return 2;
        }
        else
            folderArgument.emplace (argv[i]);
    }

    // A name that is no folder is a bad argument, not a folder of missing bundles.
    juce::String folderName, lv2FolderName;
    for (auto [argument, name] : {std::pair (&folderArgument, &folderName), std::pair (&lv2FolderArgument, &lv2FolderName)})
    {
        if (!*argument)
            continue;
        const auto shownName = (*argument)->toDisplayString();
        const auto given = (*argument)->isUtf8() ? shownName : shownName + " (name bytes: " + (*argument)->toEscapedBytes() + ")";
        if ((*argument)->getBytes().empty())
        {
            std::cerr << "orvane-hostcheck: error: an empty name is no folder (see --help)\n";
            return 2;
        }
        *name = (*argument)->getOpenablePath();
        struct stat status = {};
        const int error = name->isEmpty() ? (*argument)->getOpenError() : ::stat (name->toRawUTF8(), &status) != 0 ? errno
                                                                                                                   : 0;
        if (error != 0 || !S_ISDIR (status.st_mode))
        {
            std::cerr << "orvane-hostcheck: error: " << given << ": " << (error == ENOENT ? "no such folder" : error != 0 ? std::strerror (error)
                                                                                                                          : "not a folder")
                      << "\n";
            return 2;
        }
        if (!(*argument)->isUtf8())
        {
            const auto opened = juce::File::getCurrentWorkingDirectory().getChildFile (*name).getFullPathName();
            shownFolders.emplace_back (opened, shownName);
            std::cout << "folder " << shownName << ": name bytes " << (*argument)->toEscapedBytes() << "\n";
        }
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder = folderName.isNotEmpty() ? juce::File::getCurrentWorkingDirectory().getChildFile (folderName)
                                                      : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3");

    // The LV2 bundles: from --lv2's folder, or the installed ones when no folder at all is named.
    const bool checkLv2Bundles = lv2FolderName.isNotEmpty() || folderName.isEmpty();
    const juce::File lv2Folder = lv2FolderName.isNotEmpty() ? juce::File::getCurrentWorkingDirectory().getChildFile (lv2FolderName)
                                                            : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".lv2");

    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());
    auto* lv2 = new juce::LV2PluginFormat();
    formats.addFormat (lv2);

    bool ok = true;
    for (auto name : {"Orvane (Stereo x64).vst3", "Orvane (Surround x64).vst3"})
        ok = checkVst3 (formats, folder.getChildFile (name)) && ok;

    if (checkLv2Bundles)
    {
        lv2->searchPathsForPlugins (juce::FileSearchPath (lv2Folder.getFullPathName()), false, false);
        const std::pair<const char*, const char*> lv2Bundles[] = {
            {"Orvane (Stereo x64).lv2", "https://tessaro.audio/plugins/orvane/stereo"},
            {"Orvane (Surround x64).lv2", "https://tessaro.audio/plugins/orvane/surround"},
        };
        for (const auto& [name, uri] : lv2Bundles)
            ok = checkLv2 (formats, *lv2, lv2Folder.getChildFile (name), uri) && ok;
    }

    std::cout << (ok ? "All bundles pass." : "Some bundles FAILED.") << "\n";
    return ok ? 0 : 1;
}
