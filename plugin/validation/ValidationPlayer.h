#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "plugin/engine/SimpleMovingAverage.h"

class LevelBallistics;

/** Plays an audio file in place of the host's input and reports the meter readings before every
    host block, as a readable report or as tab-separated values (the CSV form).

    Threads: construction, setReportOptions and destruction run on the message thread, never while
    the audio thread is inside fillBuffer (ValidationPlayerHolder makes sure of that); setLevels and
    fillBuffer run on the audio thread. setCrestFactor may be called from any thread while a report
    is being written: the crest factor and the mode name of a report come from one value, taken
    whole, so the new ones apply from the next report on. hasFinished may be called from any thread.
*/
class ValidationPlayer
{
public:
    /** Receives every line the player writes; isTableLine is true for the CSV header and the CSV lines. */
    using LineSink = std::function<void (const juce::String& line, bool isTableLine)>;

    /** The sink of the plug-in: every line goes to the debug output. */
    static LineSink debugOutputSink();

    /** Opens the file and logs the start lines; hostSampleRate in whole Hz, crestFactor the K-System
        number of the metering mode (0, 12, 14 or 20). levels is borrowed and may be null (then no
        value is reported). An unreadable file gives a player that never plays and never logs. */
    ValidationPlayer (const juce::File& audioFile, int hostSampleRate, LevelBallistics* levels,
                      int crestFactor, LineSink sink = debugOutputSink());
    /** Logs "Stopping validation ..." if the file was still playing. */
    ~ValidationPlayer();

    //==============================================================================
    /** False when the file's sample rate differs from the host's. */
    bool sampleRatesMatch() const noexcept { return ratesMatch; }

    /** Chooses what to report; selectedChannel is zero-based or -1 for all channels. Message thread,
        before the player is handed to the audio thread. */
    void setReportOptions (int selectedChannel, bool reportCsv, bool reportAverageMeterLevel,
                           bool reportPeakMeterLevel, bool reportMaximumPeakLevel,
                           bool reportTruePeakMeterLevel, bool reportMaximumTruePeakLevel,
                           bool reportStereoMeterValue, bool reportPhaseCorrelation);

    /** Sets the K-System number added to all later reported levels (any thread). */
    void setCrestFactor (int crestFactor) noexcept;

    /** Hands over the processor's current meter state (null while it has none) and host sample rate
        in whole Hz. A state with another channel count, or another host rate, ends the run: the
        readings would no longer belong to the file as it was started. Audio thread, before fillBuffer. */
    void setLevels (LevelBallistics* currentLevels, int currentHostSampleRate);

    //==============================================================================
    /** Writes the report, then replaces the block with the next samples of the file (audio thread). */
    void fillBuffer (juce::AudioBuffer<float>& buffer);

    /** True while the file plays; when the run has reached its end, logs "Stopping validation ..."
        once and stops. Audio thread, or any thread while the audio thread does not use the player. */
    bool isStillPlaying();

    /** True once the run has ended or never started (any thread; does not end the run). */
    bool hasFinished() const noexcept { return !playing.load(); }

    /** The play position as mm:ss.mmm (audio thread, as isStillPlaying). */
    juce::String getTimecode() const;

    /** The channel count of the meter state that was given at construction. */
    int getNumberOfChannels() const noexcept { return numberOfChannels; }
    /** The mode name of the current crest factor: "K-20", "K-14", "K-12" or "NORM". */
    juce::String getModeName() const { return modeNameFor (crestFactor.load()); }

    //==============================================================================
    /** The mode name of a K-System number. */
    static juce::String modeNameFor (int crestFactor);
    /** A value with two decimals and its sign: -3.20, +0.00, -0.00, +12.35. */
    static juce::String formatSignedValue (float value);
    /** A time in seconds as mm:ss.mmm (00:00.000 for a time that is not a finite number). */
    static juce::String formatTimecode (float seconds);

private:
    enum Value
    {
        averageMeterLevel,
        peakMeterLevel,
        truePeakMeterLevel,
        maximumPeakLevel,
        maximumTruePeakLevel,
        stereoMeterValue,
        phaseCorrelation,
        numberOfValues
    };

    void log (const juce::String& text) const;
    void writeReadableReport();
    void writeCsvReport();
    bool isReported (int value) const noexcept { return reportFlags[(size_t)value]; }
    float readLevel (int value, int channel, float crest) const noexcept;
    int firstReportedChannel() const noexcept;
    int endReportedChannel() const noexcept;
    void stopPlaying();

    std::atomic<bool> playing{false};
    bool ratesMatch = true;
    bool headerWritten = false;
    const int movingAverageLength = 50;
    juce::int64 endPosition = 0;
    int hostSampleRate = 0;
    float fileSampleRate = 0.0f;
    std::atomic<int> crestFactor;
    int numberOfChannels = 0;
    int selectedChannel = -1;
    std::atomic<bool> reportEnabled{false};
    bool reportCsv = false;
    std::array<bool, numberOfValues> reportFlags{};

    // One moving average per level value and channel, and one each for the stereo meter value and
    // the phase correlation.
    std::vector<SimpleMovingAverage> levelAverages[maximumTruePeakLevel + 1];
    SimpleMovingAverage stereoMeterValueAverage{movingAverageLength, 0.0f};
    SimpleMovingAverage phaseCorrelationAverage{movingAverageLength, 0.0f};

    std::unique_ptr<juce::AudioFormatReaderSource> source;
    LevelBallistics* levels = nullptr;
    LineSink sink;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValidationPlayer)
};
