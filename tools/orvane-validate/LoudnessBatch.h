#pragma once

#include "LoudnessFileMeasurement.h"

#include <juce_core/juce_core.h>

#include <functional>

/** Meters many files for loudness, several at once, and writes one report per file to standard
    output in the order the files were given, each as soon as it and those before it are done: a
    readable block (summary) or a JSON line; then, when asked, the record of all files together. A file that fails is reported with its error and the
    others are still measured; the exit status is then the first failing file's.
*/
class LoudnessBatch
{
public:
    enum class Output
    {
        summary,
        json
    };

    struct Settings
    {
        juce::StringArray files;
        /** The name each file is shown by and its bytes escaped (ArgumentBytes::toEscapedBytes); a
            result carries them in place of the path it was opened by (none given: the path). */
        juce::StringArray names, nameBytes;
        /** Per file, an error that stands for its measurement (a name that cannot be opened). */
        juce::StringArray openErrors;
        Output output = Output::summary;
        /** Files metered at once; 0 or less for the cores the process may use (never more). */
        int jobs = 0;
        /** One progress line on standard error (files done, current file, percent). */
        bool progress = false;
        /** What each file's measurement collects besides the loudness (the plot's history, …). */
        LoudnessFileMeasurement::Request request;
        /** The delivery check's limits (none checked by default). */
        LoudnessDeliveryCheck::Limits limits;
        /** A failed verdict makes the run exit with verdictFailed (when no file failed). */
        bool failOnViolation = false;
        /** After the files, one record of all of them together (LoudnessAlbum), checked as a file is. */
        bool album = false;
        /** Called on the calling thread with each file's result after its report, in order. */
        std::function<void (const LoudnessFileMeasurement::Result&)> afterReport;
    };

    /** The exit status of a run whose files were all measured but some verdict failed. */
    static constexpr int verdictFailed = 10;

    /** The cores the process may run on: the default and the limit of the jobs. */
    static int availableCores();

    /** Meters the files and returns the exit status: 0, or the first failing file's error code. */
    static int run (const Settings& settings);
};
