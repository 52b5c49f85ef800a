// orvane-validate: meters an audio file (or a generated reference signal) without a host, the way a
// validation run in a host does, and prints the validation player's report on standard output; or
// measures the loudness of many files. The options are one table (CommandLineOptions); each job is
// a file of its own.

#include "CommandLineOptions.h"
#include "ConsoleMessages.h"
#include "ExitStatus.h"
#include "InputChecks.h"
#include "LoudnessBatch.h"
#include "LoudnessInputList.h"
#include "PlotJob.h"
#include "ValidationRun.h"
#include "plugin/interface/OrvaneVersion.h"
#include "quarn/dsp/FftwRunner.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace
{
/** The loudness of every file, each plot drawn after its report when asked; the exit status. */
int runLoudness (const CommandLineOptions& options)
{
    LoudnessBatch::Settings batch;
    LoudnessInputList::Inputs inputs;
    juce::String error;
    if (!LoudnessInputList::expand (options.files, options.filesFrom, inputs, error))
    {
        ConsoleMessages::printError (error);
        return usageError;
    }
    for (const auto& note : inputs.notes)
        ConsoleMessages::printNote (note.fromFirstOccurrenceOf ("NOTE: ", false, false));
    if (options.plot.isNotEmpty() && inputs.paths.size() != (int)options.files.size())
    {
        ConsoleMessages::printError ("--plot takes FILE inputs, not folders or --files-from lists");
        return usageError;
    }
    batch.files = inputs.paths;
    batch.names = inputs.names;
    batch.nameBytes = inputs.nameBytes;
    batch.openErrors = inputs.openErrors;
    batch.output = options.json ? LoudnessBatch::Output::json : LoudnessBatch::Output::summary;
    batch.jobs = options.jobs;
    batch.progress = isatty (STDERR_FILENO) != 0;
    batch.request = PlotJob::request (options);
    batch.limits = options.getDeliveryLimits();
    batch.failOnViolation = options.failOnViolation;
    batch.album = options.album;
    bool plotsWritten = true;
    if (options.plot.isNotEmpty())
        batch.afterReport = [&] (const LoudnessFileMeasurement::Result& result)
        { plotsWritten = PlotJob::writePlot (options, result, result.file) && plotsWritten; };
    int status = LoudnessBatch::run (batch);
    if (!plotsWritten && status == success)
        status = runFailed;
    return status;
}
} // namespace

int main (int argc, char* argv[])
{
    ConsoleMessages::reopenClosedStandardStreams();

    // The arguments stay bytes until the parser has checked them.
    const std::vector<std::string> arguments (argv + (argc > 0 ? 1 : 0), argv + argc);
    CommandLineOptions options;
    juce::String error;
    if (!CommandLineOptions::parse (arguments, options, error))
    {
        ConsoleMessages::printError (error);
        std::fputs ("Try orvane-validate --help\n", stderr);
        return usageError;
    }

    if (options.version)
    {
        if (std::printf ("orvane-validate %s\n", orvaneVersion) < 0 || std::fflush (stdout) != 0)
            return runFailed;
        return success;
    }

    if (options.help)
    {
        if (std::fputs (CommandLineOptions::getHelpText().toRawUTF8(), stdout) == EOF || std::fflush (stdout) != 0)
        {
            ConsoleMessages::printError ("cannot write to standard output (" + ConsoleMessages::systemError (errno) + ")");
            return runFailed;
        }
        return success;
    }

    if (options.plot.isNotEmpty())
        if (const auto problem = InputChecks::plotPathProblem (options); problem.isNotEmpty())
        {
            ConsoleMessages::printError (problem);
            return usageError;
        }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // FFT plans measured by earlier runs are loaded first and new ones kept for the next run.
    quarn::dsp::FftwRunner::importWisdom();
    const int status = (options.getModes() & CommandLineOptions::loudnessMode) != 0 ? runLoudness (options) : ValidationRun::run (options);
    quarn::dsp::FftwRunner::exportWisdom();
    return status;
}
