#include "PlotJob.h"

#include "ConsoleMessages.h"
#include "LoudnessPlot.h"

namespace
{
/** The K-System number of the mode: 20, 14, 12, or 0 for full scale. */
int crestFactorOfMode (const juce::String& mode)
{
    return mode.startsWith ("K-") ? mode.substring (2).getIntValue() : 0;
}

/** The last part of a path as given. */
juce::String baseName (const juce::String& path)
{
    return path.trimCharactersAtEnd ("/").fromLastOccurrenceOf ("/", false, false);
}

juce::File plotFileFor (const CommandLineOptions& options, const juce::String& inputName)
{
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (options.plot);
    if (options.files.size() <= 1)
        return target;
    // As the framework names a file without its extension: a leading dot starts no extension.
    const auto name = baseName (inputName);
    const auto dot = name.lastIndexOfChar ('.');
    return target.getChildFile ((dot > 0 ? name.substring (0, dot) : name) + ".png");
}
} // namespace

LoudnessFileMeasurement::Request PlotJob::request (const CommandLineOptions& options)
{
    LoudnessFileMeasurement::Request request;
    request.audioStream = options.audioStream;
    request.history = options.plot.isNotEmpty();
    request.crestFactor = crestFactorOfMode (options.mode);
    request.averaging = options.averageNormalised > 0.5f ? 1 : 0;
    return request;
}

bool PlotJob::writePlot (const CommandLineOptions& options, const LoudnessFileMeasurement::Result& result, const juce::String& name)
{
    if (result.errorCode != 0 || !result.history)
    {
        ConsoleMessages::printError ("plot: " + name + ": not drawn, as it was not measured");
        return false;
    }
    auto history = *result.history;
    history.targetLufs = options.targetLufs;
    // The title carries the name the input was given by, not the path it was opened by.
    if (name != "-")
        history.fileName = baseName (name);
    juce::String error;
    const auto plotFile = plotFileFor (options, name);
    if (!LoudnessPlot::writePng (history, plotFile, options.plotWidth, options.plotHeight, error))
    {
        ConsoleMessages::printError ("plot: " + error);
        return false;
    }
    ConsoleMessages::printNote ("plot written to " + plotFile.getFullPathName());
    return true;
}

bool PlotJob::writePlotOf (const CommandLineOptions& options, const juce::File& input, const juce::String& name)
{
    std::unique_ptr<quarn::loudness::LoudnessMeter> meter;
    auto result = LoudnessFileMeasurement::measure (input.getFullPathName(), meter, {}, request (options));
    if (result.errorCode != 0)
    {
        ConsoleMessages::printError ("plot: " + name + ": " + result.error);
        return false;
    }
    return writePlot (options, result, name);
}
