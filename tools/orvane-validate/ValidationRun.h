#pragma once

#include "CommandLineOptions.h"

/** The validation report of one file (or of the reference signal when none is given): prepares the
    meter at the file's rate with its channel layout, plays the file through it in host blocks, then
    20 seconds of silence, and prints the validation player's lines on standard output; with the
    snapshot and the plot when asked.

    Threads: the main thread (the processor's own threads run below it).
*/
class ValidationRun
{
public:
    /** Runs it and returns the exit status. */
    static int run (const CommandLineOptions& options);
};
