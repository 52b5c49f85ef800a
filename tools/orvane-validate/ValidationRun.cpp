/*
 * Meters one audio file by feeding silent blocks to a processor, which plays the file itself and
 * hands its report back line by line through a sink. Everything that can be refused is checked
 * first: paths, skin, format, rate, channels and the FFTW library, each with its own message and
 * exit status. The processor is then configured, prepared and started, in that order, and the loop
 * runs until it stops validating. The sink and the loop share two atomic flags, through which a
 * failed write or a decoding error becomes the exit status.
 */
#include "ValidationRun.h"

#include "ConsoleMessages.h"
#include "ExitStatus.h"
#include "InputChecks.h"
#include "PlotJob.h"
#include "ReferenceSignal.h"
#include "RunProgress.h"
#include "SnapshotJob.h"
#include "plugin/OrvaneAudioProcessor.h"
#include "plugin/validationio/PngOutputFile.h"
#include "plugin/validationio/ValidationAudioFile.h"
#include "plugin/validationio/ValidationReportWriter.h"
#include "quarn/dsp/FftwRunner.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <unistd.h>

using namespace orvane;

namespace
{
void printError (const juce::String& text)
{
    ConsoleMessages::printError (text);
}

void printNote (const juce::String& text)
{
    ConsoleMessages::printNote (text);
}

/** The layout of a file's channels, or an empty set for a count the meter does not take. */
juce::AudioChannelSet layoutOf (int channels)
{
    // Counts such as 3, 4 or 8 fall to the default, whose empty set answers true to isDisabled();
    // run() relies on that to refuse the file.
    switch (channels)
    {
        case 1:
            return juce::AudioChannelSet::mono();
        case 2:
            return juce::AudioChannelSet::stereo();
        case 5:
            return juce::AudioChannelSet::create5point0();
        case 6:
            return juce::AudioChannelSet::create5point1();
        default:
            return {};
    }
}
} // namespace

int ValidationRun::run (const CommandLineOptions& options)
{
    juce::File snapshotFile;
    if (options.snapshot.isNotEmpty())
    {
        // A relative path is taken from the working directory, while an absolute one stands as
        // given. The path is checked here before any input is opened, and again further down once
        // the input is known.
        snapshotFile = juce::File::getCurrentWorkingDirectory().getChildFile (options.snapshot);
        const auto problem = InputChecks::snapshotPathProblem (snapshotFile);
        if (problem.isNotEmpty())
        {
            printError ("--snapshot " + snapshotFile.getFullPathName() + ": " + problem);
            return usageError;
        }
    }

    if (options.skin.isNotEmpty())
        if (const auto problem = InputChecks::skinProblem (options.skin); problem.isNotEmpty())
        {
            printError (problem);
            return usageError;
        }

    juce::File file;
    juce::String name; // the input as the messages name it
    std::unique_ptr<ReferenceSignal> reference;

    if (options.files.empty())
    {
        // The reference object stays in scope until run() returns, because from here on the
        // generated signal is treated like any given file.
        reference = std::make_unique<ReferenceSignal>();
        file = reference->getFile();
        name = file.getFullPathName();
        if (!reference->write())
        {
            printError ("cannot write the reference signal to " + file.getFullPathName());
            return runFailed;
        }
        printNote ("no FILE given: metering a generated reference signal, a 1 kHz sine at -20 dBFS, stereo, "
                   "48000 Hz, 10 s (run it on your own file with: orvane-validate [options] FILE)");
    }
    else
    {
        const auto& input = options.files.front();
        name = input.toDisplayString();
        const auto path = input.getOpenablePath();
        // An empty path means the input could not be opened. The saved error code then tells a
        // missing file, which gets a plain message, from other system errors.
        if (path.isEmpty())
        {
            printError (name + ": " + (input.getOpenError() == ENOENT ? juce::String ("no such file") : ConsoleMessages::systemError (input.getOpenError())));
            return fileNotReadable;
        }
        file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    // Filled in by the check below together with the problem text, so it is meaningful only when
    // that text is not empty.
    int status = success;
    if (const auto problem = InputChecks::inputFileProblem (file, status); problem.isNotEmpty())
    {
        printError (name + ": " + problem);
        return status;
    }

    // The snapshot never replaces the file being played, under any name, or a file that is no PNG.
    if (options.snapshot.isNotEmpty())
        if (const auto problem = PngOutputFile::problemWith (snapshotFile, {file}); problem.isNotEmpty())
        {
            printError ("--snapshot " + snapshotFile.getFullPathName() + ": " + problem);
            return usageError;
        }

    const ValidationAudioFile audioFile (file);
    const auto* reader = audioFile.getReader();
    if (reader == nullptr)
    {
        printError (name + ": " + audioFile.getError());
        return audioFile.getProblem() == ValidationAudioFile::Problem::unsupportedFormat ? unsupportedFormat : fileNotReadable;
    }

    const double sampleRate = reader->sampleRate;
    const int channels = (int)reader->numChannels;
    const juce::int64 lengthInSamples = audioFile.getLengthInSamples();

    // The last test refuses fractional rates: 44100.5 Hz lies within the range but differs from
    // its floor, 44100.
    if (sampleRate < OrvaneAudioProcessor::minimumSampleRate || sampleRate > OrvaneAudioProcessor::maximumSampleRate || sampleRate != std::floor (sampleRate))
    {
        printError (name + ": sample rate of " + juce::String (sampleRate) + " Hz not supported (44100 to 192000 Hz)");
        return unsupportedSampleRate;
    }

    const auto layout = layoutOf (channels);
    if (layout.isDisabled())
    {
        printError (name + ": " + juce::String (channels) + " channels not supported "
                                                            "(1 or 2 for the stereo build, 5 or 6 for the surround build)");
        return unsupportedChannelCount;
    }

    // The option counts from 0 and the message from 1: on a stereo file a stored 2 is refused and
    // reported as "--channel 3".
    if (options.channel >= channels)
    {
        printError ("--channel " + juce::String (options.channel + 1) + ": the file has " + juce::String (channels) + " channel(s)");
        return usageError;
    }

    // Tested before the processor is built, so a missing library ends the run with a clear message
    // rather than a report lacking readings.
    if (!InputChecks::fftwLibraryLoads())
    {
        const auto library = quarn::dsp::FftwRunner::getDefaultLibraryFile();
        printError ("the FFTW library " + library.getFullPathName().quoted() + (library.exists() ? " cannot be loaded or lacks FFTW's functions" : " is missing") + ": the average and true-peak readings need it");
        return runFailed;
    }

    // Declared before the processor: the player's line sink uses them until the processor is gone.
    std::atomic<int> outputError{0};
    // Atomic, like outputError, so that the main loop can read them whichever thread the sink is
    // called on.
    std::atomic<bool> decodingFailed{false};
    // Progress is wanted only when standard error is a terminal and standard output is not; with
    // both on one terminal it would mix with the report lines.
    const bool progressWanted = isatty (STDERR_FILENO) != 0 && isatty (STDOUT_FILENO) == 0;
    // The expected duration is the file plus the 20 seconds of silence after it: 30 s for the 10 s
    // reference signal.
    RunProgress progress ((double)lengthInSamples / sampleRate + 20.0, progressWanted);

    // Only 1, 2, 5 or 6 channels get this far, so anything above 2 belongs to the surround
    // variant.
    const auto& variant = channels <= 2 ? OrvaneBuildVariant::stereo() : OrvaneBuildVariant::surround();
    OrvaneAudioProcessor processor (variant);
    processor.setValidationErrorBoxAllowed (false);
    // No audio device paces the loop below, so blocks follow one another as fast as they are
    // processed; the processor is therefore told to wait for its threads.
    processor.setValidationWaitsForThreads (true);

    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (layout);
    buses.outputBuses.add (layout);
    if (!processor.setBusesLayout (buses))
    {
        printError (variant.pluginName + " does not accept the layout " + layout.getDescription());
        return unsupportedChannelCount;
    }

    // The test on reference must come first: without a FILE the list is empty and front() would be
    // undefined. A name that is not UTF-8 is shown in its display form instead of the path it was
    // opened by.
    printNote ("metering \"" + (reference != nullptr || options.files.front().isUtf8() ? file.getFullPathName() : name) + "\" with " + variant.pluginName + ": " + layout.getDescription() + ", " + juce::String (sampleRate, 0) + " Hz, " + options.mode + ", " + options.average + ", blocks of " + juce::String (options.blockSize) + " samples");

    processor.setParameter (0, options.modeNormalised);
    processor.setParameter (1, options.averageNormalised);
    SnapshotJob::applyDisplayOptions (processor, options);

    const bool csv = options.csv;
    // The player names the file by the path it opened, which for a name that is not UTF-8 is a
    // descriptor's: the report shows the name as given and its exact bytes instead.
    juce::String openedLine, givenLine;
    // For other inputs both strings stay empty, which switches the replacement in the sink off.
    if (reference == nullptr && !options.files.front().isUtf8())
    {
        openedLine = "Audio file: \"" + file.getFullPathName() + "\"";
        givenLine = "Audio file: \"" + name + "\" (name bytes: " + options.files.front().toEscapedBytes() + ")";
    }
    // Without CSV every line goes to standard output. With it only table lines do, and the rest
    // goes to standard error, so that a redirected table stays free of other text.
    processor.setValidationLineSink ([csv, &progress, &outputError, &decodingFailed, openedLine, givenLine] (const juce::String& reported, bool isTableLine)
                                     {
                                         if (! isTableLine && reported.endsWith (ValidationReportWriter::decodingFailedError))
                                             decodingFailed = true;
                                         // The line is matched by its ending, so whatever text
                                         // precedes the file name in it is kept.
                                         const auto line = openedLine.isNotEmpty() && ! isTableLine && reported.endsWith (openedLine) ? reported.replace (openedLine, givenLine) : reported;
                                         FILE* stream = (! csv || isTableLine) ? stdout : stderr;
                                         if (stream == stderr)
                                             progress.clear();
                                         const bool written = std::fputs (line.toRawUTF8(), stream) != EOF && std::fputc ('\n', stream) != EOF;
                                         // Only the first failure on standard output is kept. EIO
                                         // stands in when errno is 0, since 0 in outputError means
                                         // that nothing has failed.
                                         if (! written && stream == stdout && outputError == 0)
                                             outputError = errno != 0 ? errno : EIO; });

    // In JUCE prepareToPlay() does not store the rate and block size itself; this call does, so
    // that the processor's getters return them.
    processor.setRateAndBufferSizeDetails (sampleRate, options.blockSize);
    processor.prepareToPlay (sampleRate, options.blockSize);
    if (!processor.isSampleRateValid())
    {
        printError ("the meter refused the sample rate of " + juce::String (sampleRate) + " Hz");
        return unsupportedSampleRate;
    }

    // The window opens before the run, as a user would have it open; it then follows every reading.
    std::unique_ptr<SnapshotJob> snapshot;
    if (options.snapshot.isNotEmpty())
        snapshot = std::make_unique<SnapshotJob> (processor, channels, snapshotFile);

    processor.startValidation (file, options.channel, options.csv, options.values);

    // The start returns no result, so the state is asked for; without this test the loop would be
    // skipped and the run would pass for a success.
    if (!processor.isValidating())
    {
        printError ("the validation run did not start");
        processor.releaseResources();
        return runFailed;
    }

    juce::AudioBuffer<float> buffer (channels, options.blockSize);
    juce::MidiBuffer midi;
    // A bound against a run that never ends: the file, 21 s for the 20 s tail and two spare
    // blocks. For 480000 samples at 48000 Hz in blocks of 512 that is 480000 + 1008000 + 1024 =
    // 1489024.
    const juce::int64 maximumSamples = lengthInSamples + 21 * (juce::int64)sampleRate + 2 * options.blockSize;
    juce::int64 fed = 0;

    // The common way out of the loop once the run has started: the validation is stopped before
    // the resources it uses are released.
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
        // Asked before each block, so a closed pipe or a full disk ends the run early instead of
        // after the whole file.
        if (outputError != 0)
            return fail ("cannot write the report to standard output (" + ConsoleMessages::systemError (outputError) + ")");
        if (fed > maximumSamples)
            return fail ("the run did not end when the file and its 20-second tail had been played");
        // The buffer is reused and holds the output of the previous block, which must not come
        // back as input.
        buffer.clear();
        processor.processBlock (buffer, midi);
        fed += options.blockSize;
        progress.update ((double)fed / sampleRate);

        // Becomes true at the first block that reaches the end of the file: 480000 samples in
        // blocks of 512 take 938 blocks, or 480256 samples, so 256 samples of the tail are already
        // in. write() ends the pending state, so this happens once.
        if (snapshot != nullptr && snapshot->isPending() && fed >= lengthInSamples)
        {
            juce::String failure;
            if (!snapshot->write (failure))
                return fail ("cannot write the window to " + snapshotFile.getFullPathName() + " (" + failure + ")");
            progress.clear();
            printNote ("window written to " + snapshotFile.getFullPathName());
        }
    }

    progress.clear();
    // Standard output is buffered, so a write error may show only at this flush.
    if (std::fflush (stdout) != 0 && outputError == 0)
        outputError = errno != 0 ? errno : EIO;
    processor.releaseResources();
    // The order sets which failure is reported: lost output first, then a decoding error, then the
    // plot, which is drawn only when the report is complete.
    if (outputError != 0)
    {
        printError ("cannot write the report to standard output (" + ConsoleMessages::systemError (outputError) + ")");
        return runFailed;
    }
    if (decodingFailed)
    {
        printError (name + ": the file cannot be decoded to its end (a damaged or inconsistent frame): the report stops where the decoding did");
        return unsupportedFormat;
    }
    const bool plotFailed = options.plot.isNotEmpty() && !PlotJob::writePlotOf (options, file, name);
    return plotFailed ? runFailed : success;
}
