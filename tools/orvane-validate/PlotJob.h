#pragma once

#include "CommandLineOptions.h"

#include <juce_core/juce_core.h>

#include <vector>

/** Draws the --plot of each input: its loudness over time into a PNG, the --plot path itself for one
    input, FOLDER/<input name>.png for several.

    Threads: the main thread.
*/
class PlotJob
{
public:
    /** One input: the file to read and the name it was given by (for the plot's file name). */
    struct Input
    {
        juce::File file;
        juce::String name;
    };

    /** Draws the plot of every input; false after a message when one cannot be drawn or written. */
    static bool writePlots (const CommandLineOptions& options, const std::vector<Input>& inputs);
};
