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
    /** Why the --plot path cannot take the plots; empty when it can. The folder must exist and be
        writable; for one input the path must not be a folder. */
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
