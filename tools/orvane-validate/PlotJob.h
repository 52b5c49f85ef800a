#pragma once

#include "CommandLineOptions.h"
#include "LoudnessFileMeasurement.h"

#include <juce_core/juce_core.h>

/** Draws the --plot of each input: its loudness over time into a PNG, the --plot path itself for one
    input, FOLDER/<input name>.png for several, from the samples its loudness measurement decoded.

    Threads: the main thread.
*/
class PlotJob
{
public:
    /** What the measurement collects for the plot besides the loudness: the history, with the
        mode's K-System average (nothing more without --plot). */
    static LoudnessFileMeasurement::Request request (const CommandLineOptions& options);

    /** Draws the plot of a measured input given by name; a file the measurement refused is not
        drawn. False after a message when the plot is not written. */
    static bool writePlot (const CommandLineOptions& options, const LoudnessFileMeasurement::Result& result, const juce::String& name);

    /** Measures the one input of a validation run through the loudness tool's decoder and draws its
        plot; false after a message when it is not written. */
    static bool writePlotOf (const CommandLineOptions& options, const juce::File& input, const juce::String& name);

    /** Where the plot of the input given by name goes: the --plot path for one input,
        FOLDER/<name without extension>.png for several. */
    static juce::File plotFileFor (const CommandLineOptions& options, const juce::String& inputName);
};
