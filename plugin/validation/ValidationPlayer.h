#pragma once

#include "plugin/validationio/ReportedValues.h"
#include "plugin/validationio/ValidationReportFormat.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <array>
#include <atomic>
#include <functional>
#include <memory>

namespace orvane
{

class LevelBallistics;
class ValidationReadAhead;
class ValidationReportWriter;

/** Plays an audio file in place of the host's input and reports the meter readings before every
    host block, as a readable report or as tab-separated values (the CSV form).

    The audio thread does neither file input nor formatting: a reading thread decodes the file ahead
    into a lock-free FIFO (ValidationReadAhead) and a writing thread formats the readings the audio
    thread queues and hands the lines to the sink (ValidationReportWriter). In a host the audio
    thread never waits for either: frames the reader has not delivered in time are played as
    silence, the rest of the file follows them, and the report says so in a WARNING line. A file
    that cannot be decoded on (a damaged frame) ends the run where its decoded frames end, with the
    ERROR line ValidationReportWriter::decodingFailedError. A run
    made to wait (Options::waitForThreads: orvane-validate, tests) waits for both instead, so nothing
    is dropped and every line of a block has been written when fillBuffer returns.

    Threads: construction, setReportOptions and destruction run on the message thread, never while
    the audio thread is inside fillBuffer (ValidationPlayerHolder makes sure of that); the destructor
    joins the player's threads. setLevels and fillBuffer run on the audio thread. setCrestFactor may
    be called from any thread: the crest factor and the mode name of a report come from one value,
    taken whole, so the new ones apply from the next report on. hasFinished and getTimecode may be
    called from any thread. The line sink is called on the message thread and on the writing
    thread, never on two at once.
*/
class ValidationPlayer
{
public:
    /** Receives every line the player writes; isTableLine is true for the CSV header and the CSV lines. */
    using LineSink = std::function<void (const juce::String& line, bool isTableLine)>;

    /** How the run treats its threads. */
    struct Options
    {
        /** Wait for the file reader and the report writer (a run without a host). */
        bool waitForThreads = false;
        /** Frames read ahead of the audio thread; 0 for four seconds of the file. */
        int readAheadFrames = 0;
        /** Reports (and events) the FIFO to the writer holds. */
        int queuedReports = 2048;
    };

    /** The sink of the plug-in: every line goes to the debug output. */
    static LineSink debugOutputSink();

    /** Opens the file and logs the start lines; hostSampleRate in whole Hz, crestFactor the K-System
        number of the metering mode (0, 12, 14 or 20). levels is borrowed and may be null (then no
        value is reported). A file that cannot be played gives a player that never plays and never
        logs; getOpenError says why. */
    ValidationPlayer (const juce::File& audioFile, int hostSampleRate, LevelBallistics* levels,
                      int crestFactor, LineSink sink, Options options);
    /** The same, with the default options: a run in a host. */
    ValidationPlayer (const juce::File& audioFile, int hostSampleRate, LevelBallistics* levels,
                      int crestFactor, LineSink sink = debugOutputSink());
    /** Ends the player's threads after the lines still queued; logs "Stopping validation ..." if the
        file was still playing. */
    ~ValidationPlayer();

    //==============================================================================
    /** False when the file's sample rate differs from the host's. */
    bool sampleRatesMatch() const noexcept { return ratesMatch; }
    /** Why the file cannot be played, e.g. "is a FIFO (named pipe), not a regular file" (empty when it plays). */
    const juce::String& getOpenError() const noexcept { return openError; }

    /** Chooses what to report; selectedChannel is zero-based or -1 for all channels. Message thread,
        before the player is handed to the audio thread. */
    void setReportOptions (int selectedChannel, bool reportCsv, const ReportedValues::Flags& values);

    /** Sets the K-System number added to all later reported levels (any thread). */
    void setCrestFactor (int crestFactor) noexcept;

    /** Hands over the processor's current meter state (null while it has none) and host sample rate
        in whole Hz. A state with another channel count, or another host rate, ends the run: the
        readings would no longer belong to the file as it was started. Audio thread, before fillBuffer. */
    void setLevels (LevelBallistics* currentLevels, int currentHostSampleRate) noexcept;

    //==============================================================================
    /** Queues the report, then replaces the block with the next samples of the file (audio thread). */
    void fillBuffer (juce::AudioBuffer<float>& buffer) noexcept;

    /** True while the file plays; when the run has reached its end, queues "Stopping validation ..."
        once and stops. Audio thread, or any thread while the audio thread does not use the player. */
    bool isStillPlaying() noexcept;

    /** True once the run has ended or never started (any thread; does not end the run). */
    bool hasFinished() const noexcept { return !playing.load(); }

    /** The play position as mm:ss.mmm (any thread). */
    juce::String getTimecode() const;

    /** The channel count of the meter state that was given at construction. */
    int getNumberOfChannels() const noexcept { return numberOfChannels; }
    /** The mode name of the current crest factor: "K-20", "K-14", "K-12" or "NORM". */
    juce::String getModeName() const { return modeNameFor (crestFactor.load()); }

    //==============================================================================
    /** The mode name of a K-System number. */
    static juce::String modeNameFor (int crestFactor) { return ValidationReportFormat::modeNameFor (crestFactor); }
    /** A value with two decimals and its sign: -3.20, +0.00, -0.00, +12.35. */
    static juce::String formatSignedValue (float value) { return ValidationReportFormat::formatSignedValue (value); }
    /** A time in seconds as mm:ss.mmm (00:00.000 for a time that is not a finite number). */
    static juce::String formatTimecode (float seconds) { return ValidationReportFormat::formatTimecode (seconds); }

private:
    void log (const juce::String& text) const;
    void stopPlaying() noexcept;

    std::atomic<bool> playing{false};
    bool ratesMatch = true;
    bool waitsForThreads = false;
    std::atomic<juce::int64> position{0};
    juce::int64 endPosition = 0;
    juce::int64 fileLength = 0;
    juce::int64 fileFramesPlayed = 0;
    int hostSampleRate = 0;
    float fileSampleRate = 0.0f;
    std::atomic<int> crestFactor;
    int numberOfChannels = 0;
    std::atomic<bool> reportEnabled{false};
    juce::String openError;

    LevelBallistics* levels = nullptr;
    LineSink sink;
    std::unique_ptr<ValidationReportWriter> writer;
    std::unique_ptr<ValidationReadAhead> readAhead;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValidationPlayer)
};
} // namespace orvane
