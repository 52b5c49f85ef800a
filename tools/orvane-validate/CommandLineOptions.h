#pragma once

#include "LoudnessDeliveryCheck.h"
#include "LoudnessPlot.h"
#include "plugin/validationio/ReportedValues.h"
#include "tools/common/ArgumentBytes.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

/** What orvane-validate was asked to do, parsed from its arguments by one table of options (name,
    argument, help text, the modes that use it), from which the help text follows too.

    Threads: the main thread.
*/
class CommandLineOptions
{
public:
    /** The modes of a run, as bits: an option names the modes that use it. The report and the
        loudness modes exclude each other; the plot and the snapshot are added by their options. */
    enum Mode
    {
        reportMode = 1,
        loudnessMode = 2,
        plotMode = 4,
        snapshotMode = 8,
        everyMode = reportMode | loudnessMode | plotMode | snapshotMode
    };

    /** Where an option is listed in the help text. */
    enum class Section
    {
        report,
        snapshot,
        loudness,
        plot,
        general
    };

    /** One row of the table: an option, its argument, its help and the modes that use it. */
    struct Description
    {
        const char* name;
        /** The argument's placeholder (the option takes one), or nullptr. */
        const char* argument;
        /** The help text; a line break starts a new line of it. */
        const char* help;
        int modes;
        Section section;
        /** Takes the option (and its argument) into the options; false after setting the error. */
        bool (*apply) (CommandLineOptions& options, const juce::String& argument, juce::String& error);
    };

    /** The table, in the order of the help text. */
    static const std::vector<Description>& getTable();

    /** Parses the arguments (without the program name); false after setting the error, which names
        the option (and for an option the run's mode does not use, the mode). */
    static bool parse (const std::vector<std::string>& arguments, CommandLineOptions& options, juce::String& error);

    /** The whole --help text. */
    static juce::String getHelpText();

    /** The option lines of the help text (the part the README's option list holds). */
    static juce::String getOptionHelp();

    /** The report or loudness mode, with the plot and snapshot bits of the options given. */
    int getModes() const;

    //==============================================================================
    juce::String mode = "K-20";
    float modeNormalised = 1.0f;
    juce::String average = "ITU";
    float averageNormalised = 1.0f;
    int channel = -1; // zero-based, -1 for all
    /** The reported values chosen. */
    orvane::ReportedValues::Flags values = orvane::ReportedValues::defaults();
    bool csv = false;
    int blockSize = 512;
    bool help = false;
    juce::String snapshot;
    bool expand = false, peaks = false, discrete = false, hold = false, dim = false, mute = false;
    /** --loudness: the snapshot shows the loudness strip. */
    bool loudnessStrip = false;
    juce::String skin;
    /** Every FILE given, as bytes; several, --summary or --json meter loudness. */
    std::vector<ArgumentBytes> files;
    bool summary = false, json = false;
    int jobs = 0;
    /** --files-from: a list of paths, one a line ("-" for standard input). */
    juce::String filesFrom;
    bool version = false;
    /** --stream: which of the file's audio streams the loudness measures, counted from 0. */
    int audioStream = 0;
    /** A PNG for one input, a folder for several. */
    juce::String plot;
    int plotWidth = LoudnessPlot::defaultWidth, plotHeight = LoudnessPlot::defaultHeight;
    double targetLufs = -23.0;
    /** The delivery check: a preset, and limits given one by one, which take precedence over it. */
    bool targetGiven = false, failOnViolation = false;
    /** --album: after the files, the record of all of them together. */
    bool album = false;
    juce::String preset;
    std::optional<double> toleranceLu, maxTruePeakDbtp, maxShortTermLufs;

    /** The delivery check's limits: the preset's, each replaced by one given on its own; without a
        preset, a target's tolerance is EBU R 128's 0.5 LU. */
    LoudnessDeliveryCheck::Limits getDeliveryLimits() const;
    /** The target of the plot's line: --target, else the preset's, else -23. */
    double getPlotTargetLufs() const;
};
