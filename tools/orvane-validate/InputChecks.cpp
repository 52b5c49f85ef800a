/*
 * Tells, before any metering starts, whether the paths, the skin name and the FFT library a run
 * depends on can be used. Most checks answer with a text that is empty when nothing is wrong, and
 * return at the first problem found. The plot check resolves names against the working directory
 * and passes the whole list of input files on, so that a plot is compared with the other inputs
 * too and not only with its own. No check needs another to have run first.
 */
#include "InputChecks.h"

#include "ConsoleMessages.h"
#include "ExitStatus.h"
#include "PlotJob.h"
#include "plugin/validationio/PngOutputFile.h"
#include "plugin/parameters/OrvaneParameters.h"
#include "plugin/ui/OrvaneSkin.h"
#include "quarn/dsp/FftwRunner.h"

#include <cerrno>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvane;

namespace
{
/** The names of the skins beside this program, sorted. */
juce::StringArray shippedSkinNames()
{
    juce::StringArray names;
    for (const auto& skin : OrvaneParameters::skinsDirectoryOfThisModule().findChildFiles (juce::File::findFiles, false, "*.skin"))
        names.add (skin.getFileNameWithoutExtension());
    // A directory search promises no order, and natural sorting puts a name ending in 2 before one
    // ending in 10.
    names.sortNatural();
    return names;
}
} // namespace

juce::Array<juce::File> InputChecks::inputFilesOf (const CommandLineOptions& options)
{
    juce::Array<juce::File> inputs;
    // Standard input is told by its raw bytes "-", and an input without an openable path is
    // skipped, so the list can be shorter than options.files.
    for (const auto& input : options.files)
        if (const auto path = input.getOpenablePath(); path.isNotEmpty() && input.getBytes() != "-")
            inputs.add (juce::File::getCurrentWorkingDirectory().getChildFile (path));
    return inputs;
}

juce::String InputChecks::plotPathProblem (const CommandLineOptions& options)
{
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (options.plot);
    const auto inputs = inputFilesOf (options);
    // No input at all is treated like one input: the path then names the PNG itself.
    if (options.files.size() <= 1)
    {
        if (target.isDirectory())
            return "--plot " + options.plot + ": is a folder (give a FILE.png for one input)";
        if (const auto problem = PngOutputFile::problemWith (target, inputs); problem.isNotEmpty())
            return "--plot " + options.plot + ": " + problem;
        return {};
    }

    // Several inputs: a folder only, each plot checked as it would be written.
    if (target.exists() && !target.isDirectory())
        return "--plot " + options.plot + ": is not a folder (with several inputs --plot takes a folder)";
    if (!target.isDirectory())
        return "--plot " + options.plot + ": the folder " + target.getFullPathName() + " does not exist";
    // Creating a file in a folder needs both write and search permission on it.
    if (::access (target.getFullPathName().toRawUTF8(), W_OK | X_OK) != 0)
        return "--plot " + options.plot + ": the folder " + target.getFullPathName() + " is not writable";
    std::map<juce::String, juce::String> plotted; // plot path -> the input drawn there
    for (const auto& input : options.files)
    {
        const auto name = input.toDisplayString();
        const auto plot = PlotJob::plotFileFor (options, name);
        if (const auto problem = PngOutputFile::problemWith (plot, inputs); problem.isNotEmpty())
            return "--plot " + options.plot + ": the plot of " + name + ", " + plot.getFullPathName() + ", " + problem;
        // When the path is already in the map, emplace changes nothing and returns the earlier
        // entry, so the message can name both inputs.
        const auto [other, added] = plotted.emplace (plot.getFullPathName(), name);
        if (!added)
            return "--plot " + options.plot + ": " + other->second + " and " + name + " would both be drawn to " + plot.getFullPathName();
    }
    return {};
}

juce::String InputChecks::snapshotPathProblem (const juce::File& file)
{
    struct stat info;
    if (stat (file.getFullPathName().toRawUTF8(), &info) == 0)
    {
        if (S_ISDIR (info.st_mode))
            return "is a folder";
        if (!S_ISREG (info.st_mode))
            return "is not a regular file";
        if (access (file.getFullPathName().toRawUTF8(), W_OK) != 0)
            return "cannot be written (" + ConsoleMessages::systemError (errno) + ")";
        return {};
    }
    // Only ENOENT goes on to the folder checks: the file may simply not exist yet, or its folder
    // may be missing. Any other failure of stat is reported as it is.
    if (errno != ENOENT)
        return "cannot be reached (" + ConsoleMessages::systemError (errno) + ")";

    const auto folder = file.getParentDirectory();
    if (!folder.isDirectory())
        return "its folder \"" + folder.getFullPathName() + "\" does not exist";
    if (access (folder.getFullPathName().toRawUTF8(), W_OK | X_OK) != 0)
        return "its folder \"" + folder.getFullPathName() + "\" is not writable (" + ConsoleMessages::systemError (errno) + ")";
    return {};
}

juce::String InputChecks::skinProblem (const juce::String& skin)
{
    const auto skins = shippedSkinNames();
    // The comparison is case-sensitive, so a name that differs from a skin's only in capitals is
    // refused.
    if (OrvaneSkin::isPlainSkinName (skin) && skins.contains (skin, false))
        return {};
    return "--skin " + skin + ": no such skin (the skins are: " + (skins.isEmpty() ? juce::String ("none found in ") + OrvaneParameters::skinsDirectoryOfThisModule().getFullPathName() : skins.joinIntoString (", ")) + ")";
}

juce::String InputChecks::inputFileProblem (const juce::File& file, int& exitStatus)
{
    // Set first, so that each early return below carries the failure status; only the last lines
    // change it to success.
    exitStatus = fileNotReadable;
    // Checked before opening: a FIFO or a device would block the reader or never end.
    struct stat fileInfo;
    // stat follows symbolic links, so a link to a regular file passes and a link to a folder is
    // refused as a folder.
    if (stat (file.getFullPathName().toRawUTF8(), &fileInfo) != 0)
        return errno == ENOENT ? juce::String ("no such file") : ConsoleMessages::systemError (errno);
    if (S_ISDIR (fileInfo.st_mode))
        return "is a folder, not an audio file";
    if (!S_ISREG (fileInfo.st_mode))
        return "is not a regular file (a FIFO, socket or device cannot be metered)";
    if (file.createInputStream() == nullptr)
        return "cannot be read (permission denied?)";
    exitStatus = success;
    return {};
}

bool InputChecks::fftwLibraryLoads()
{
    // Must come before the probe is built, so that a missing library is answered with false and
    // not with a message box. The setting is not put back here.
    quarn::dsp::FftwRunner::setMissingLibraryMessageBoxAllowed (false);
    const quarn::dsp::FftwRunner probe (1, 64);
    return probe.isLibraryLoaded();
}
