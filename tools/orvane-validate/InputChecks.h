#pragma once

#include "CommandLineOptions.h"

#include <juce_core/juce_core.h>

/** What the options and the input name is checked before any run, so that no run starts that
    cannot end as asked. Nothing is created or changed.

    Threads: the main thread.
*/
class InputChecks
{
public:
    /** The inputs named on the command line that can be opened, as files (standard input left out). */
    static juce::Array<juce::File> inputFilesOf (const CommandLineOptions& options);

    /** Why the --plot path cannot take the plots; empty when it can. For one input it names a PNG
        to write or replace, for several a writable folder; no plot may replace an input (by device
        and inode) or an existing file that is not a PNG, and no two inputs may share a plot. */
    static juce::String plotPathProblem (const CommandLineOptions& options);

    /** Why the snapshot cannot be written to file; empty when it can. */
    static juce::String snapshotPathProblem (const juce::File& file);

    /** Why --skin names no skin beside this program (with the list of skins); empty when it does. */
    static juce::String skinProblem (const juce::String& skin);

    /** Why the input to play cannot be metered (missing, not a regular file, unreadable), with the
        exit status for it; empty (and success) when it can be opened. */
    static juce::String inputFileProblem (const juce::File& file, int& exitStatus);

    /** True when the FFTW library beside this program loads with every function the meter needs. */
    static bool fftwLibraryLoads();
};
