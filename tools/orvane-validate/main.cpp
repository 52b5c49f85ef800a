// orvane-validate: meters an audio file (or a generated reference signal) without a host, the way a
// validation run in a host does, and prints the validation player's report on standard output.

#include "LoudnessBatch.h"
#include "plugin/validationio/ValidationAudioFile.h"
#include "LoudnessFileMeasurement.h"
#include "LoudnessPlot.h"
#include "plugin/OrvaneAudioProcessor.h"
#include "plugin/parameters/OrvaneParameters.h"
#include "plugin/ui/OrvaneAudioProcessorEditor.h"
#include "plugin/ui/OrvaneEditorSnapshot.h"
#include "plugin/ui/OrvaneSkin.h"
#include "quarn/dsp/FftwRunner.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvane;

namespace
{
enum ExitCode
{
    success = 0,
    runFailed = 1,
    usageError = 2,
    fileNotReadable = 3,
    unsupportedFormat = 4,
    unsupportedSampleRate = 5,
    unsupportedChannelCount = 6
};

const char* const valueNames[] = {"average", "peak", "true-peak", "maximum-peak", "maximum-true-peak", "stereo", "correlation"};
enum ValueIndex
{
    averageValue,
    peakValue,
    truePeakValue,
    maximumPeakValue,
    maximumTruePeakValue,
    stereoValue,
    correlationValue,
    numberOfValueNames
};

constexpr double referenceSampleRate = 48000.0;
constexpr double referenceFrequency = 1000.0;
constexpr double referenceLevelDb = -20.0;
constexpr double referenceSeconds = 10.0;
constexpr double progressAboveSeconds = 5.0;

struct Options
{
    juce::String mode = "K-20";
    float modeNormalised = 1.0f;
    juce::String average = "ITU";
    float averageNormalised = 1.0f;
    int channel = -1; // zero-based, -1 for all
    std::array<bool, numberOfValueNames> values{true, true, false, false, false, false, false};
    bool csv = false;
    int blockSize = 512;
    juce::String file;
    bool help = false;
    juce::String snapshot;
    bool snapshotWanted = false;
    bool expand = false, peaks = false, discrete = false, hold = false, dim = false, mute = false;
    juce::String skin;
    juce::StringArray files; // every FILE given; several, --summary or --json meter loudness
    bool summary = false, json = false;
    int jobs = 0;
    int audioStream = 0; // --stream: which of the file's audio streams the loudness mode measures
    juce::String plot;   // a PNG for one input, a folder for several
    int plotWidth = LoudnessPlot::defaultWidth, plotHeight = LoudnessPlot::defaultHeight;
    double targetLufs = -23.0;
};

void printError (const juce::String& text)
{
    std::fprintf (stderr, "orvane-validate: error: %s\n", text.toRawUTF8());
}

void printNote (const juce::String& text)
{
    std::fprintf (stderr, "orvane-validate: %s\n", text.toRawUTF8());
}

const char* helpText()
{
    return "Usage: orvane-validate [options] [FILE]\n"
           "       orvane-validate --summary|--json [--jobs N] FILE...\n"
           "\n"
           "Plays FILE through the Orvane meter as a validation run in a host does (the file's own\n"
           "sample rate and channel layout, 20 seconds of silence after its end) and prints the\n"
           "validation report on standard output. Everything else goes to standard error.\n"
           "Without FILE a reference signal is generated and metered: a 1 kHz sine at -20 dBFS,\n"
           "stereo, 48000 Hz, 10 seconds; in K-20 with ITU averaging its average lines settle at +0.00.\n"
           "\n"
           "Options:\n"
           "  --mode K-20|K-14|K-12|Normal   metering mode (default K-20); levels are reported as\n"
           "                                 dBFS + 20, 14, 12 or 0.     e.g. --mode K-14\n"
           "  --average ITU|RMS              averaging algorithm (default ITU): ITU-R BS.1770-1\n"
           "                                 loudness over all channels, or plain RMS per channel.\n"
           "                                                             e.g. --average RMS\n"
           "  --channel all|1..6             channel to report, one-based (default all).\n"
           "                                                             e.g. --channel 2\n"
           "  --values LIST                  comma-separated, any of: average,peak,true-peak,\n"
           "                                 maximum-peak,maximum-true-peak,stereo,correlation\n"
           "                                 (default average,peak; \"none\" for start and stop only).\n"
           "                                                             e.g. --values average,true-peak\n"
           "  --all-values                   report all seven values.\n"
           "  --csv                          tab-separated values (the CSV form) instead of the\n"
           "                                 readable report: standard output then holds only the\n"
           "                                 header and one line per host block, ready to load as a\n"
           "                                 table.                      e.g. --csv > readings.tsv\n"
           "  --block N                      host block size in samples, 1 to 65536 (default 512).\n"
           "                                                             e.g. --block 1024\n"
           "  --snapshot FILE.png            also renders the plug-in window as it looks at the end\n"
           "                                 of the file (before the 20-second run-out) into a PNG,\n"
           "                                 headless, with the options below. Its folder must exist\n"
           "                                 and be writable; nothing else is created.\n"
           "                                                             e.g. --snapshot meter.png\n"
           "  --expand, --peaks, --discrete, --hold, --dim, --mute\n"
           "                                 switch \"Expand meter\", \"Show peaks\", \"Discrete meter\",\n"
           "                                 \"Peak hold\", \"Dim output\" or \"Mute output\" on.\n"
           "  --skin NAME                    the skin to show (default: the default skin); one of the\n"
           "                                 NAME.skin files in orvane/skins/ beside this program.\n"
           "  --help                         this text.\n"
           "  --                             ends the options: what follows is FILE, even if it\n"
           "                                 starts with a dash.\n"
           "\n"
           "Loudness (EBU R 128) of one or more files, instead of the validation report (any format\n"
           "FFmpeg decodes, video files' sound too, 8000 to 384000 Hz with 1, 2, 5 or 6 channels):\n"
           "  --summary                      a readable block per file: rate, channels, length,\n"
           "                                 integrated loudness, loudness range, maximum momentary\n"
           "                                 and short-term loudness, true peak, sample peak, PLR and\n"
           "                                 overflows. The default with several FILEs.\n"
           "  --json                         one JSON object per file and line (JSON Lines).\n"
           "                                                             e.g. --json *.wav > loudness.jsonl\n"
           "  --jobs N                       files metered at once (default: the number of cores).\n"
           "  --stream N                     the file's N-th audio stream, counted from 0 (default 0).\n"
           "  --plot FILE.png | FOLDER/      also draws each file's loudness over time into a PNG: one\n"
           "                                 input to FILE.png, several to FOLDER/<input name>.png.\n"
           "                                                             e.g. --plot mix.png\n"
           "  --plot-size WxH                the plot's size in pixels (default 1600x900).\n"
           "  --target LUFS                  the target line of the plot (default -23).\n"
           "  Files are reported in the order given; one that fails is reported with its error\n"
           "  and the others are still measured; the exit status is then the first failure's.\n"
           "\n"
           "Files: WAV, AIFF, FLAC or Ogg Vorbis, 44100 to 192000 Hz, 1 or 2 channels (stereo build)\n"
           "or 5 or 6 channels (surround build, 5.0 or 5.1).\n"
           "While a run is longer than a few seconds and standard error is a terminal (with standard\n"
           "output redirected), a progress line is shown on standard error.\n"
           "\n"
           "The FFTW library is loaded from orvane/fftw/ beside this program; without it the run\n"
           "fails (its average and true-peak readings would be wrong).\n"
           "\n"
           "Exit status: 0 done, 1 the run failed (also: standard output or the snapshot could\n"
           "not be written, FFTW missing), 2 bad options, 3 missing or unreadable file (or not a\n"
           "regular file),\n"
           "4 unsupported audio format, 5 unsupported sample rate, 6 unsupported channel count.\n"
           "\n"
           "Examples:\n"
           "  orvane-validate                              meter the generated reference signal\n"
           "  orvane-validate --all-values mix.wav         all readings of mix.wav\n"
           "  orvane-validate --mode K-14 --csv mix.flac > mix.tsv\n";
}

bool parseValues (const juce::String& list, Options& options, juce::String& error)
{
    options.values.fill (false);
    if (list.trim().equalsIgnoreCase ("none") || list.trim().isEmpty())
        return true;

    for (auto name : juce::StringArray::fromTokens (list, ",", {}))
    {
        name = name.trim();
        bool known = false;
        for (int i = 0; i < numberOfValueNames; ++i)
            if (name.equalsIgnoreCase (valueNames[i]))
                options.values[(size_t)i] = known = true;

        if (!known)
        {
            error = "unknown value \"" + name + "\" in --values (known: average, peak, true-peak, maximum-peak, "
                                                "maximum-true-peak, stereo, correlation)";
            return false;
        }
    }
    return true;
}

bool parseArguments (const juce::StringArray& arguments, Options& options, juce::String& error)
{
    bool optionsEnded = false;
    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        const auto needsValue = [&] (juce::String& value)
        {
            if (i + 1 >= arguments.size())
            {
                error = argument + " needs a value";
                return false;
            }
            value = arguments[++i];
            return true;
        };
        juce::String value;

        if (optionsEnded || argument == "-" || !argument.startsWith ("-"))
        {
            if (options.file.isEmpty())
                options.file = argument;
            options.files.add (argument);
        }
        else if (argument == "--")
        {
            optionsEnded = true;
        }
        else if (argument == "--help" || argument == "-h")
        {
            options.help = true;
        }
        else if (argument == "--mode")
        {
            if (!needsValue (value))
                return false;
            const std::pair<const char*, float> modes[] = {{"K-20", 1.0f}, {"K-14", 2.0f / 3.0f}, {"K-12", 1.0f / 3.0f}, {"Normal", 0.0f}};
            bool known = false;
            for (const auto& [name, normalised] : modes)
                if (value.equalsIgnoreCase (name) || (value.equalsIgnoreCase ("NORM") && normalised == 0.0f))
                {
                    options.mode = name;
                    options.modeNormalised = normalised;
                    known = true;
                }
            if (!known)
            {
                error = "unknown mode \"" + value + "\" (known: K-20, K-14, K-12, Normal)";
                return false;
            }
        }
        else if (argument == "--average")
        {
            if (!needsValue (value))
                return false;
            if (value.equalsIgnoreCase ("ITU"))
                options.averageNormalised = 1.0f;
            else if (value.equalsIgnoreCase ("RMS"))
                options.averageNormalised = 0.0f;
            else
            {
                error = "unknown averaging algorithm \"" + value + "\" (known: ITU, RMS)";
                return false;
            }
            options.average = value.toUpperCase();
        }
        else if (argument == "--channel")
        {
            if (!needsValue (value))
                return false;
            if (value.equalsIgnoreCase ("all"))
                options.channel = -1;
            else if (value.containsOnly ("0123456789") && value.getIntValue() >= 1 && value.getIntValue() <= 6)
                options.channel = value.getIntValue() - 1;
            else
            {
                error = "--channel takes all or a channel number from 1 to 6, not \"" + value + "\"";
                return false;
            }
        }
        else if (argument == "--values")
        {
            if (!needsValue (value) || !parseValues (value, options, error))
                return false;
        }
        else if (argument == "--all-values")
        {
            options.values.fill (true);
        }
        else if (argument == "--csv")
        {
            options.csv = true;
        }
        else if (argument == "--block")
        {
            if (!needsValue (value))
                return false;
            if (!value.containsOnly ("0123456789") || value.isEmpty() || value.length() > 6 || value.getIntValue() < 1 || value.getIntValue() > 65536)
            {
                error = "--block takes a number of samples from 1 to 65536, not \"" + value + "\"";
                return false;
            }
            options.blockSize = value.getIntValue();
        }
        else if (argument == "--snapshot")
        {
            if (!needsValue (options.snapshot))
                return false;
            if (options.snapshot.isEmpty())
            {
                error = "--snapshot needs a file name (FILE.png), not an empty one";
                return false;
            }
            options.snapshotWanted = true;
        }
        else if (argument == "--skin")
        {
            if (!needsValue (options.skin))
                return false;
            if (options.skin.isEmpty())
            {
                error = "--skin needs the name of a skin, not an empty one";
                return false;
            }
        }
        else if (argument == "--expand" || argument == "--peaks" || argument == "--discrete" || argument == "--hold" || argument == "--dim" || argument == "--mute")
        {
            bool& flag = argument == "--expand" ? options.expand : argument == "--peaks"  ? options.peaks
                                                               : argument == "--discrete" ? options.discrete
                                                               : argument == "--hold"     ? options.hold
                                                               : argument == "--dim"      ? options.dim
                                                                                          : options.mute;
            flag = true;
        }
        else if (argument == "--summary" || argument == "--json")
        {
            (argument == "--json" ? options.json : options.summary) = true;
        }
        else if (argument == "--plot")
        {
            if (!needsValue (options.plot))
                return false;
            if (options.plot.isEmpty())
            {
                error = "--plot needs a path";
                return false;
            }
        }
        else if (argument == "--plot-size")
        {
            juce::String value;
            if (!needsValue (value))
                return false;
            // WIDTHxHEIGHT, with an x or a multiplication sign between.
            const auto sizeText = value.replace (juce::String (juce::CharPointer_UTF8 ("\xc3\x97")), "x");
            options.plotWidth = sizeText.upToFirstOccurrenceOf ("x", false, false).getIntValue();
            options.plotHeight = sizeText.fromFirstOccurrenceOf ("x", false, false).getIntValue();
            if (!sizeText.containsOnly ("0123456789x") || options.plotWidth < LoudnessPlot::minimumWidth || options.plotHeight < LoudnessPlot::minimumHeight || options.plotWidth > 8192 || options.plotHeight > 8192)
            {
                error = "--plot-size " + value + ": WIDTHxHEIGHT, from " + juce::String (LoudnessPlot::minimumWidth) + "x" + juce::String (LoudnessPlot::minimumHeight) + " to 8192x8192";
                return false;
            }
        }
        else if (argument == "--target")
        {
            juce::String value;
            if (!needsValue (value))
                return false;
            options.targetLufs = value.getDoubleValue();
            if (!value.trim().containsOnly ("-+.0123456789") || value.trim().isEmpty() || options.targetLufs < -60.0 || options.targetLufs > 0.0)
            {
                error = "--target " + value + ": a loudness in LUFS from -60 to 0";
                return false;
            }
        }
        else if (argument == "--jobs")
        {
            if (!needsValue (value))
                return false;
            if (!value.containsOnly ("0123456789") || value.isEmpty() || value.length() > 4 || value.getIntValue() < 1)
            {
                error = "--jobs takes a number of files from 1 up, not \"" + value + "\"";
                return false;
            }
            options.jobs = value.getIntValue();
        }
        else if (argument == "--stream")
        {
            if (!needsValue (value))
                return false;
            if (!value.containsOnly ("0123456789") || value.isEmpty() || value.length() > 4)
            {
                error = "--stream takes the number of an audio stream, counted from 0, not \"" + value + "\"";
                return false;
            }
            options.audioStream = value.getIntValue();
        }
        else
        {
            error = "unknown option " + argument + " (see --help; put -- before a FILE that starts with a dash)";
            return false;
        }
    }
    if ((options.summary || options.json) && options.files.isEmpty())
    {
        error = juce::String (options.json ? "--json" : "--summary") + " needs at least one FILE";
        return false;
    }
    return true;
}

/** Writes the reference signal; returns false when the file cannot be written. */
bool writeReferenceSignal (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    if (stream == nullptr)
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), referenceSampleRate, 2, 24, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // owned by the writer now

    const auto amplitude = (float)std::pow (10.0, referenceLevelDb / 20.0);
    const auto length = (juce::int64) (referenceSeconds * referenceSampleRate);
    juce::AudioBuffer<float> block (2, 4800);

    for (juce::int64 start = 0; start < length; start += block.getNumSamples())
    {
        const auto count = (int)juce::jmin ((juce::int64)block.getNumSamples(), length - start);
        for (int i = 0; i < count; ++i)
        {
            const auto phase = juce::MathConstants<double>::twoPi * referenceFrequency * (double)(start + i) / referenceSampleRate;
            const auto sample = amplitude * (float)std::sin (phase);
            block.setSample (0, i, sample);
            block.setSample (1, i, sample);
        }
        if (!writer->writeFromAudioSampleBuffer (block, 0, count))
            return false;
    }
    return true;
}

/** A fresh folder in the temporary directory, deleted with its contents at the end. */
struct TemporaryFolder
{
    TemporaryFolder()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("orvane-validate-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()), {}, false);
        folder.createDirectory();
    }
    ~TemporaryFolder() { folder.deleteRecursively(); }
    juce::File folder;
};

/** A progress line on standard error, redrawn in place; only on a terminal. */
class Progress
{
public:
    Progress (double totalSeconds, bool enabled) :
        total (totalSeconds), on (enabled && totalSeconds > progressAboveSeconds) {}

    void update (double seconds)
    {
        if (!on)
            return;
        const auto now = juce::Time::getMillisecondCounter();
        if (now - lastDraw < 200 && seconds < total)
            return;
        lastDraw = now;
        std::fprintf (stderr, "\r\033[Korvane-validate: %.1f s of %.1f s (%d %%)", seconds, total,
                      (int)juce::jlimit (0.0, 100.0, 100.0 * seconds / total));
        std::fflush (stderr);
        drawn = true;
    }

    /** Removes the progress line so that another line can take its place. */
    void clear()
    {
        if (drawn)
        {
            std::fputs ("\r\033[K", stderr);
            drawn = false;
        }
    }

private:
    double total;
    bool on;
    bool drawn = false;
    juce::uint32 lastDraw = 0;
};

/** Reopens each closed standard stream on /dev/null. Otherwise the first descriptors the framework opens
    (its internal socket pair) take their numbers, and the report would be written into that socket. */
void reopenClosedStandardStreams()
{
    // Each descriptor below the one checked is open by then, so open() returns the checked number.
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor)
        if (fcntl (descriptor, F_GETFD) == -1 && errno == EBADF)
        {
            const int opened = open ("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            if (opened >= 0 && opened != descriptor)
            {
                dup2 (opened, descriptor);
                close (opened);
            }
        }
}

juce::String systemError (int error)
{
    return juce::String (std::strerror (error));
}

/** Why the snapshot cannot be written to file, checked before the run; empty when it can. */
juce::String checkSnapshotPath (const juce::File& file)
{
    struct stat info;
    if (stat (file.getFullPathName().toRawUTF8(), &info) == 0)
    {
        if (S_ISDIR (info.st_mode))
            return "is a folder";
        if (!S_ISREG (info.st_mode))
            return "is not a regular file";
        if (access (file.getFullPathName().toRawUTF8(), W_OK) != 0)
            return "cannot be written (" + systemError (errno) + ")";
        return {};
    }
    if (errno != ENOENT)
        return "cannot be reached (" + systemError (errno) + ")";

    const auto folder = file.getParentDirectory();
    if (!folder.isDirectory())
        return "its folder \"" + folder.getFullPathName() + "\" does not exist";
    if (access (folder.getFullPathName().toRawUTF8(), W_OK | X_OK) != 0)
        return "its folder \"" + folder.getFullPathName() + "\" is not writable (" + systemError (errno) + ")";
    return {};
}

/** The names of the skins beside this program, sorted. */
juce::StringArray shippedSkinNames()
{
    juce::StringArray names;
    for (const auto& skin : OrvaneParameters::skinsDirectoryOfThisModule().findChildFiles (juce::File::findFiles, false, "*.skin"))
        names.add (skin.getFileNameWithoutExtension());
    names.sortNatural();
    return names;
}

/** True when the FFTW library beside this program loads with every function the meter needs. */
bool fftwLibraryLoads()
{
    quarn::dsp::FftwRunner::setMissingLibraryMessageBoxAllowed (false);
    const quarn::dsp::FftwRunner probe (1, 64);
    return probe.isLibraryLoaded();
}

/** Where the plot of an input goes: the --plot path itself for one input, FOLDER/<input name>.png
    for several. */
juce::File plotFileFor (const Options& options, const juce::File& input)
{
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (options.plot);
    if (options.files.size() <= 1)
        return target;
    return target.getChildFile (input.getFileNameWithoutExtension() + ".png");
}

/** Why the --plot path cannot take the plots, checked before any run; empty when it can. Nothing is
    created: the folder must exist and be writable. */
juce::String plotPathProblem (const Options& options)
{
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (options.plot);
    const bool several = options.files.size() > 1;
    const auto folder = several ? target : target.getParentDirectory();
    if (!several && target.isDirectory())
        return "--plot " + options.plot + ": is a folder (give a FILE.png for one input)";
    if (!folder.isDirectory())
        return "--plot " + options.plot + ": the folder " + folder.getFullPathName() + " does not exist";
    if (::access (folder.getFullPathName().toRawUTF8(), W_OK | X_OK) != 0)
        return "--plot " + options.plot + ": the folder " + folder.getFullPathName() + " is not writable";
    if (!several && target.exists() && !target.existsAsFile())
        return "--plot " + options.plot + ": is not a regular file";
    return {};
}

/** The K-System number of the mode: 20, 14, 12, or 0 for full scale. */
int crestFactorOfMode (const juce::String& mode)
{
    return mode.startsWith ("K-") ? mode.substring (2).getIntValue() : 0;
}

/** What the plot needs measured besides the loudness: the history, with the mode's K-System average. */
LoudnessFileMeasurement::Request plotRequest (const Options& options)
{
    LoudnessFileMeasurement::Request request;
    request.audioStream = options.audioStream;
    request.history = options.plot.isNotEmpty();
    request.crestFactor = crestFactorOfMode (options.mode);
    request.averaging = options.averageNormalised > 0.5f ? 1 : 0;
    return request;
}

/** Draws the plot of a measured input from the samples its measurement decoded; a file the
    measurement refused is not drawn. False after a message when the plot is not written. */
bool writePlot (const Options& options, const LoudnessFileMeasurement::Result& result)
{
    const auto input = juce::File::getCurrentWorkingDirectory().getChildFile (result.file);
    if (result.errorCode != 0 || !result.history)
    {
        printError ("plot: " + result.file + ": not drawn, as it was not measured");
        return false;
    }
    auto history = *result.history;
    history.targetLufs = options.targetLufs;
    juce::String error;
    const auto plotFile = plotFileFor (options, input);
    if (!LoudnessPlot::writePng (history, plotFile, options.plotWidth, options.plotHeight, error))
    {
        printError ("plot: " + error);
        return false;
    }
    printNote ("plot written to " + plotFile.getFullPathName());
    return true;
}

/** The plot of the one input of a validation run, measured through the loudness tool's decoder. */
bool writePlotOf (const Options& options, const juce::File& input)
{
    std::unique_ptr<quarn::loudness::LoudnessMeter> meter;
    auto result = LoudnessFileMeasurement::measure (input.getFullPathName(), meter, {}, plotRequest (options));
    if (result.errorCode != 0)
    {
        printError ("plot: " + result.file + ": " + result.error);
        return false;
    }
    return writePlot (options, result);
}

int run (const Options& options)
{
    juce::File snapshotFile;
    if (options.snapshotWanted)
    {
        snapshotFile = juce::File::getCurrentWorkingDirectory().getChildFile (options.snapshot);
        const auto problem = checkSnapshotPath (snapshotFile);
        if (problem.isNotEmpty())
        {
            printError ("--snapshot " + snapshotFile.getFullPathName() + ": " + problem);
            return usageError;
        }
    }

    if (options.skin.isNotEmpty())
    {
        const auto skins = shippedSkinNames();
        if (!OrvaneSkin::isPlainSkinName (options.skin) || !skins.contains (options.skin, false))
        {
            printError ("--skin " + options.skin + ": no such skin (the skins are: " + (skins.isEmpty() ? juce::String ("none found in ") + OrvaneParameters::skinsDirectoryOfThisModule().getFullPathName() : skins.joinIntoString (", ")) + ")");
            return usageError;
        }
    }

    juce::File file;
    std::unique_ptr<TemporaryFolder> reference;

    if (options.file.isEmpty())
    {
        reference = std::make_unique<TemporaryFolder>();
        file = reference->folder.getChildFile ("orvane-reference-1kHz-20dBFS.wav");
        if (!writeReferenceSignal (file))
        {
            printError ("cannot write the reference signal to " + file.getFullPathName());
            return runFailed;
        }
        printNote ("no FILE given: metering a generated reference signal, a 1 kHz sine at -20 dBFS, stereo, "
                   "48000 Hz, 10 s (run it on your own file with: orvane-validate [options] FILE)");
    }
    else
    {
        file = juce::File::getCurrentWorkingDirectory().getChildFile (options.file);
    }

    // Checked before opening: a FIFO or a device would block the reader or never end.
    struct stat fileInfo;
    if (stat (file.getFullPathName().toRawUTF8(), &fileInfo) != 0)
    {
        printError (options.file + ": " + (errno == ENOENT ? juce::String ("no such file") : systemError (errno)));
        return fileNotReadable;
    }
    if (!S_ISREG (fileInfo.st_mode))
    {
        printError (options.file + (S_ISDIR (fileInfo.st_mode) ? ": is a folder, not an audio file" : ": is not a regular file (a FIFO, socket or device cannot be metered)"));
        return fileNotReadable;
    }

    if (file.createInputStream() == nullptr)
    {
        printError (options.file + ": cannot be read (permission denied?)");
        return fileNotReadable;
    }

    const ValidationAudioFile audioFile (file);
    const auto* reader = audioFile.getReader();
    if (reader == nullptr)
    {
        printError (options.file + ": " + audioFile.getError());
        return audioFile.getProblem() == ValidationAudioFile::Problem::unsupportedFormat ? unsupportedFormat : fileNotReadable;
    }

    const double sampleRate = reader->sampleRate;
    const int channels = (int)reader->numChannels;
    const juce::int64 lengthInSamples = audioFile.getLengthInSamples();

    if (sampleRate < OrvaneAudioProcessor::minimumSampleRate || sampleRate > OrvaneAudioProcessor::maximumSampleRate || sampleRate != std::floor (sampleRate))
    {
        printError (options.file + ": sample rate of " + juce::String (sampleRate) + " Hz not supported (44100 to 192000 Hz)");
        return unsupportedSampleRate;
    }

    juce::AudioChannelSet layout;
    switch (channels)
    {
        case 1:
            layout = juce::AudioChannelSet::mono();
            break;
        case 2:
            layout = juce::AudioChannelSet::stereo();
            break;
        case 5:
            layout = juce::AudioChannelSet::create5point0();
            break;
        case 6:
            layout = juce::AudioChannelSet::create5point1();
            break;
        default:
            printError (options.file + ": " + juce::String (channels) + " channels not supported "
                                                                        "(1 or 2 for the stereo build, 5 or 6 for the surround build)");
            return unsupportedChannelCount;
    }

    if (options.channel >= channels)
    {
        printError ("--channel " + juce::String (options.channel + 1) + ": the file has " + juce::String (channels) + " channel(s)");
        return usageError;
    }

    if (!fftwLibraryLoads())
    {
        const auto library = quarn::dsp::FftwRunner::getDefaultLibraryFile();
        printError ("the FFTW library " + library.getFullPathName().quoted() + (library.exists() ? " cannot be loaded or lacks FFTW's functions" : " is missing") + ": the average and true-peak readings need it");
        return runFailed;
    }

    // Declared before the processor: the player's line sink uses them until the processor is gone.
    std::atomic<int> outputError{0};
    const bool progressWanted = isatty (STDERR_FILENO) != 0 && isatty (STDOUT_FILENO) == 0;
    Progress progress ((double)lengthInSamples / sampleRate + 20.0, progressWanted);

    const auto& variant = channels <= 2 ? OrvaneBuildVariant::stereo() : OrvaneBuildVariant::surround();
    OrvaneAudioProcessor processor (variant);
    processor.setValidationErrorBoxAllowed (false);
    processor.setValidationWaitsForThreads (true);

    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (layout);
    buses.outputBuses.add (layout);
    if (!processor.setBusesLayout (buses))
    {
        printError (variant.pluginName + " does not accept the layout " + layout.getDescription());
        return unsupportedChannelCount;
    }

    printNote ("metering \"" + file.getFullPathName() + "\" with " + variant.pluginName + ": " + layout.getDescription() + ", " + juce::String (sampleRate, 0) + " Hz, " + options.mode + ", " + options.average + ", blocks of " + juce::String (options.blockSize) + " samples");

    processor.setParameter (0, options.modeNormalised);
    processor.setParameter (1, options.averageNormalised);
    const std::pair<int, bool> displayOptions[] = {{2, options.expand}, {3, options.peaks}, {4, options.hold}, {5, options.discrete}, {7, options.dim}, {8, options.mute}};
    for (const auto& [index, on] : displayOptions)
        processor.setParameter (index, on ? 1.0f : 0.0f);
    if (options.skin.isNotEmpty())
        processor.setParameterSkinName (options.skin);

    const bool csv = options.csv;
    processor.setValidationLineSink ([csv, &progress, &outputError] (const juce::String& line, bool isTableLine)
                                     {
                                         FILE* stream = (! csv || isTableLine) ? stdout : stderr;
                                         if (stream == stderr)
                                             progress.clear();
                                         const bool written = std::fputs (line.toRawUTF8(), stream) != EOF && std::fputc ('\n', stream) != EOF;
                                         if (! written && stream == stdout && outputError == 0)
                                             outputError = errno != 0 ? errno : EIO; });

    processor.setRateAndBufferSizeDetails (sampleRate, options.blockSize);
    processor.prepareToPlay (sampleRate, options.blockSize);
    if (!processor.isSampleRateValid())
    {
        printError ("the meter refused the sample rate of " + juce::String (sampleRate) + " Hz");
        return unsupportedSampleRate;
    }

    // The window opens before the run, as a user would have it open; it then follows every reading.
    std::unique_ptr<OrvaneAudioProcessorEditor> editor;
    if (options.snapshotWanted)
        editor = std::make_unique<OrvaneAudioProcessorEditor> (processor, channels);

    const auto& v = options.values;
    processor.startValidation (file, options.channel, options.csv, v[averageValue], v[peakValue], v[maximumPeakValue],
                               v[truePeakValue], v[maximumTruePeakValue], v[stereoValue], v[correlationValue]);

    if (!processor.isValidating())
    {
        printError ("the validation run did not start");
        processor.releaseResources();
        return runFailed;
    }

    juce::AudioBuffer<float> buffer (channels, options.blockSize);
    juce::MidiBuffer midi;
    const juce::int64 maximumSamples = lengthInSamples + 21 * (juce::int64)sampleRate + 2 * options.blockSize;
    juce::int64 fed = 0;

    const auto fail = [&] (const juce::String& message)
    {
        progress.clear();
        printError (message);
        processor.stopValidation();
        processor.releaseResources();
        return (int)runFailed;
    };

    while (processor.isValidating())
    {
        if (outputError != 0)
            return fail ("cannot write the report to standard output (" + systemError (outputError) + ")");
        if (fed > maximumSamples)
            return fail ("the run did not end when the file and its 20-second tail had been played");
        buffer.clear();
        processor.processBlock (buffer, midi);
        fed += options.blockSize;
        progress.update ((double)fed / sampleRate);

        if (editor != nullptr && fed >= lengthInSamples)
        {
            OrvaneEditorSnapshot::deliverPendingMessages (*editor);
            juce::String failure;
            const bool written = OrvaneEditorSnapshot::writePng (*editor, snapshotFile, failure);
            editor.reset();
            if (!written)
                return fail ("cannot write the window to " + snapshotFile.getFullPathName() + " (" + failure + ")");
            progress.clear();
            printNote ("window written to " + snapshotFile.getFullPathName());
        }
    }

    progress.clear();
    if (std::fflush (stdout) != 0 && outputError == 0)
        outputError = errno != 0 ? errno : EIO;
    processor.releaseResources();
    if (outputError != 0)
    {
        printError ("cannot write the report to standard output (" + systemError (outputError) + ")");
        return runFailed;
    }
    const bool plotFailed = options.plot.isNotEmpty() && !writePlotOf (options, file);
    return plotFailed ? runFailed : success;
}
} // namespace

int main (int argc, char* argv[])
{
    reopenClosedStandardStreams();

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::CharPointer_UTF8 (argv[i]));

    Options options;
    juce::String error;
    if (!parseArguments (arguments, options, error))
    {
        printError (error);
        std::fputs ("Try orvane-validate --help\n", stderr);
        return usageError;
    }

    if (options.help)
    {
        if (std::fputs (helpText(), stdout) == EOF || std::fflush (stdout) != 0)
        {
            printError ("cannot write to standard output (" + systemError (errno) + ")");
            return runFailed;
        }
        return success;
    }

    if (options.plot.isNotEmpty())
    {
        if (const auto problem = plotPathProblem (options); problem.isNotEmpty())
        {
            printError (problem);
            return usageError;
        }
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // FFT plans measured by earlier runs are loaded first and new ones kept for the next run.
    quarn::dsp::FftwRunner::importWisdom();
    int status = success;
    if (options.summary || options.json || options.files.size() > 1)
    {
        LoudnessBatch::Settings batch;
        batch.files = options.files;
        batch.output = options.json ? LoudnessBatch::Output::json : LoudnessBatch::Output::summary;
        batch.jobs = options.jobs;
        batch.progress = options.files.size() > 1 && isatty (STDERR_FILENO) != 0;
        batch.request = plotRequest (options);
        bool plotsWritten = true;
        if (options.plot.isNotEmpty())
            batch.afterReport = [&] (const LoudnessFileMeasurement::Result& result)
            { plotsWritten = writePlot (options, result) && plotsWritten; };
        status = LoudnessBatch::run (batch);
        if (!plotsWritten && status == success)
            status = runFailed;
    }
    else
    {
        status = run (options);
    }
    quarn::dsp::FftwRunner::exportWisdom();
    return status;
}
