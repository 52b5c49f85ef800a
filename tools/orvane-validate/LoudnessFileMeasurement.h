#pragma once

#include "quarn/loudness/LoudnessMeter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

/** Measures the loudness of one audio file: a reader decodes the next block while the blocks
    already read are measured, one thread per channel.

    Threads: measure may run on several threads at once, each with its own meter.
*/
class LoudnessFileMeasurement
{
public:
    /** The exit statuses of orvane-validate a failing file maps to (those of the validation report). */
    static constexpr int runFailed = 1;
    static constexpr int fileNotReadable = 3;
    static constexpr int unsupportedFormat = 4;
    static constexpr int unsupportedSampleRate = 5;
    static constexpr int unsupportedChannelCount = 6;

    /** Sample rates measured, in Hz. */
    static constexpr double lowestSampleRate = 8000.0;
    static constexpr double highestSampleRate = 384000.0;

    /** What one file measured, or why it was not measured (errorCode 0 when it was). */
    struct Result
    {
        juce::String file;
        double sampleRate = 0.0;
        int channels = 0;
        double seconds = 0.0;
        quarn::loudness::LoudnessMeter::Measures measures;
        int errorCode = 0;
        juce::String error;
        /** Notes and warnings about the file (a header that claims more than the file holds, …). */
        juce::StringArray notes;
    };

    /** Called now and then with the fraction of the file measured so far (0 … 1). */
    using ProgressCallback = std::function<void (double fraction)>;

    /** Measures the file named by path (relative to the working directory). The meter is reused when
        it fits the file's rate and channels, and replaced otherwise, so that a caller measuring many
        files keeps its FFT plans. */
    static Result measure (const juce::String& path, std::unique_ptr<quarn::loudness::LoudnessMeter>& meter,
                           const ProgressCallback& progress = {});
};
