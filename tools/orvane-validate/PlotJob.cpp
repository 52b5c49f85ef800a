#include "PlotJob.h"

#include "ConsoleMessages.h"
#include "LoudnessHistoryMeasurement.h"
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

juce::File plotFileFor (const CommandLineOptions& options, const PlotJob::Input& input)
{
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (options.plot);
    if (options.files.size() <= 1)
        return target;
    // As the framework names a file without its extension: a leading dot starts no extension.
    const auto name = baseName (input.name);
    const auto dot = name.lastIndexOfChar ('.');
    return target.getChildFile ((dot > 0 ? name.substring (0, dot) : name) + ".png");
}
} // namespace

bool PlotJob::writePlots (const CommandLineOptions& options, const std::vector<Input>& inputs)
{
    bool allWritten = true;
    for (const auto& input : inputs)
    {
        LoudnessPlot::History history;
        history.targetLufs = options.targetLufs;
        juce::String error;
        const auto plotFile = plotFileFor (options, input);
        const bool measured = LoudnessHistoryMeasurement::measure (input.file, crestFactorOfMode (options.mode), options.averageNormalised > 0.5f ? 1 : 0, history, error);
        // The title carries the name the input was given by, not the path it was opened by.
        history.fileName = baseName (input.name);
        if (!measured || !LoudnessPlot::writePng (history, plotFile, options.plotWidth, options.plotHeight, error))
        {
            ConsoleMessages::printError ("plot: " + error);
            allWritten = false;
            continue;
        }
        ConsoleMessages::printNote ("plot written to " + plotFile.getFullPathName());
    }
    return allWritten;
}
