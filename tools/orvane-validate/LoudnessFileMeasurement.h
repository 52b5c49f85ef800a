#pragma once

#include "LoudnessDeliveryCheck.h"
#include "LoudnessPlot.h"

#include "quarn/loudness/LoudnessMeter.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** Measures the loudness of one audio file, split in time into pieces measured on several threads
    at once (PieceScheduler): an uncompressed file is read by offset, each thread reading its own
    pieces; any other is decoded by FFmpeg on the calling thread while the pieces decoded are
    measured (with the plot's history, when it is wanted, taken from the same decoded samples, so
    that the plot shows the very samples measured).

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
        /** The bytes of the file's name, escaped as ArgumentBytes::toEscapedBytes (empty when unknown). */
        juce::String fileBytes;
        double sampleRate = 0.0;
        int channels = 0;
        double seconds = 0.0;
        quarn::loudness::LoudnessMeter::Measures measures;
        int errorCode = 0;
        juce::String error;
        /** Notes and warnings about the file (damaged packets left out, …). */
        juce::StringArray notes;
        /** The layout's name ("mono", "stereo", "5.1", "7.1.4", …); empty when the file names none. */
        juce::String layout;
        /** Each channel's short name ("L", "LFE", …), empty when the file names none. */
        juce::StringArray channelNames;
        /** True for the record of all files together (file is then empty), and how many they are. */
        bool album = false;
        int albumFiles = 0;
        /** The delivery check's verdict and gains (unchecked without limits). */
        LoudnessDeliveryCheck::Outcome delivery;
        /** The plot's history, when it was asked for and the file was measured. */
        std::optional<LoudnessPlot::History> history;
    };

    /** What to measure besides the loudness. */
    struct Request
    {
        /** The audio stream measured, counted from 0 over the file's audio streams. */
        int audioStream = 0;
        /** Also collect the plot's history, with the K-System average of the mode (crest factor
            0/12/14/20, averaging 0 RMS / 1 ITU-R BS.1770-1). */
        bool history = false;
        int crestFactor = 20, averaging = 0;
        /** Threads measuring the file's pieces at once (1 or less: one). */
        int threads = 1;
    };

    /** Called now and then with the fraction of the file measured so far (0 … 1). */
    using ProgressCallback = std::function<void (double fraction)>;

    /** Measures the file named by path (relative to the working directory; "-" for standard input). The meter is reused when
        it fits the file's rate and channels, and replaced otherwise, so that a caller measuring many
        files keeps its FFT plans. */
    static Result measure (const juce::String& path, std::unique_ptr<quarn::loudness::LoudnessMeter>& meter,
                           const ProgressCallback& progress, const Request& request);
    /** As above, the loudness only, of the first audio stream. */
    static Result measure (const juce::String& path, std::unique_ptr<quarn::loudness::LoudnessMeter>& meter,
                           const ProgressCallback& progress = {});
};
