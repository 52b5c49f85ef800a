#include "PlotJob.h"

#include "ConsoleMessages.h"
#include "InputChecks.h"
#include "LoudnessPlot.h"
#include "plugin/validationio/PngOutputFile.h"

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

/** A name without its extension, as the framework names a file: a leading dot starts no extension. */
juce::String withoutExtension (const juce::String& name)
{
    const auto slash = name.lastIndexOfChar ('/');
    const auto dot = name.lastIndexOfChar ('.');
    return dot > slash + 1 ? name.substring (0, dot) : name;
}

/** The PNG name of an input among several under --plot FOLDER/: its name without the extension;
    where two inputs would share that, the path below their common folder with the folders joined by
    '-' (a/take.wav, b/take.wav: a-take.png, b-take.png); where that is still shared (music.wav,
    music.flac), with the extension kept (music.wav.png, music.flac.png). */
juce::String plotNameFor (const juce::StringArray& inputs, const juce::String& input)
{
    juce::StringArray paths;
    for (const auto& name : inputs)
        paths.add (juce::File::getCurrentWorkingDirectory().getChildFile (name).getFullPathName());
    // The common folder of all inputs, by whole path components.
    auto common = paths[0].upToLastOccurrenceOf ("/", true, false);
    for (const auto& path : paths)
        while (!path.startsWith (common))
            common = common.dropLastCharacters (1).upToLastOccurrenceOf ("/", true, false);

    const auto keysAt = [&] (int level)
    {
        juce::StringArray keys;
        for (const auto& path : paths)
        {
            const auto below = path.substring (common.length()).replaceCharacter ('/', '-');
            keys.add (level == 0 ? withoutExtension (baseName (path)) : level == 1 ? withoutExtension (below)
                                                                                   : below);
        }
        return keys;
    };
    const auto index = inputs.indexOf (input);
    for (int level = 0; level < 2; ++level)
    {
        const auto keys = keysAt (level);
        int sharing = 0;
        for (const auto& key : keys)
            sharing += key == keys[index] ? 1 : 0;
        if (sharing == 1)
            return keys[index] + ".png";
    }
    return keysAt (2)[index] + ".png";
}

} // namespace

juce::File PlotJob::plotFileFor (const CommandLineOptions& options, const juce::String& inputName)
{
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (options.plot);
    if (options.files.size() <= 1)
        return target;
    juce::StringArray inputs;
    for (const auto& file : options.files)
        inputs.add (file.toDisplayString());
    return target.getChildFile (plotNameFor (inputs, inputName));
}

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
    history.targetLufs = options.getPlotTargetLufs();
    // A delivery check draws its tolerance band, its limits and its verdict.
    if (const auto limits = options.getDeliveryLimits(); limits.any())
    {
        const auto outcome = LoudnessDeliveryCheck::evaluate (limits, result.measures);
        LoudnessPlot::Delivery delivery;
        delivery.name = options.preset;
        delivery.targetLufs = limits.targetLufs.value_or (history.targetLufs);
        delivery.toleranceLu = limits.targetLufs ? limits.toleranceLu : std::nullopt;
        delivery.maxTruePeakDbtp = limits.maxTruePeakDbtp;
        delivery.maxShortTermLufs = limits.maxShortTermLufs;
        delivery.pass = outcome.pass;
        for (const auto& failed : outcome.failed)
            delivery.failed.add (failed.replaceCharacter ('_', failed == "true_peak" ? ' ' : '-'));
        history.delivery = delivery;
    }
    // The title carries the name the input was given by, not the path it was opened by.
    if (name != "-")
        history.fileName = baseName (name);
    juce::String error;
    const auto plotFile = plotFileFor (options, name);
    // Checked again as it is written: a file put in the plot's place meanwhile is not replaced.
    if (const auto problem = orvane::PngOutputFile::problemWith (plotFile, InputChecks::inputFilesOf (options)); problem.isNotEmpty())
    {
        ConsoleMessages::printError ("plot: " + plotFile.getFullPathName() + ": " + problem);
        return false;
    }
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
