#pragma once

#include <juce_core/juce_core.h>
#include <array>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "plugin/engine/SimpleMovingAverage.h"
#include "plugin/validationio/ReportedValues.h"

namespace orvane
{

class LevelBallistics;

/** Formats and writes the lines of a validation run on its own thread.

    The audio thread queues the readings of each report, and the run's events (its end, silence
    played while the file reader was behind, a host change), into a lock-free FIFO; the writing
    thread turns them into the readable report or the CSV lines and hands them to the line sink.
    A record that finds the FIFO full is not lost without a word: the writer reports how many
    reports were lost, and an event that could not be queued is written when the writer ends.

    Threads: construction, setReportOptions, writeLine and destruction on the message thread (the
    destructor writes what is queued, then joins the writing thread); queueReport, queueEvent and
    waitUntilWritten on the audio thread only. */
class ValidationReportWriter
{
public:
    /** Receives every line; isTableLine is true for the CSV header and the CSV lines. */
    using LineSink = std::function<void (const juce::String& line, bool isTableLine)>;

    /** What a queued record stands for besides a report. */
    enum class Event
    {
        report,
        stopped,
        silenceInserted,
        reportsLost,
        hostChanged,
        decodingFailed
    };

    /** The line of a decodingFailed event: the file could not be decoded on from its position. */
    static constexpr const char* decodingFailedError =
        "ERROR: the file cannot be decoded on from here (a damaged or inconsistent frame): the run stops";

    /** numberOfChannels of the meter state; positions are in frames at fileSampleRate. The moving
        averages start at the meter floor plus initialCrestFactor. waitForWriter makes
        waitUntilWritten wait until every queued line has been written. */
    ValidationReportWriter (LineSink sink, int numberOfChannels, double fileSampleRate, int initialCrestFactor,
                            int capacityInRecords, bool waitForWriter);
    /** Writes what is still queued and what could not be queued, then ends the writing thread. */
    ~ValidationReportWriter();

    /** Chooses what the reports show; selectedChannel zero-based or -1 for all. Message thread,
        before the first record is queued. */
    void setReportOptions (int selectedChannel, bool reportCsv, const ReportedValues::Flags& flags);

    /** Writes a log line at a play position now (message thread, while nothing is queued). */
    void writeLine (juce::int64 position, const juce::String& text) const;

    //==============================================================================
    /** Queues a report of the readings of levels at a play position, with a K-System number. */
    void queueReport (juce::int64 position, int crestFactor, const LevelBallistics& levels) noexcept;
    /** Queues an event at a play position; amount is the frames of silence or the host's rate. */
    void queueEvent (Event event, juce::int64 position, juce::int64 amount) noexcept;
    /** With waitForWriter, waits until every queued record has been written; else returns at once. */
    void waitUntilWritten() noexcept;

private:
    struct Record
    {
        Event event = Event::report;
        juce::int64 position = 0;
        juce::int64 amount = 0;
        int crestFactor = 0;
    };

    /** The readings a record holds: one per channel of each per-channel value, one of each other. */
    static int readingsPerRecord (int channels) noexcept;
    int readingsOf (const ReportedValues::Description& value) const noexcept { return value.numberOfReadings (numberOfChannels); }
    bool push (const Record& record, const LevelBallistics* levels) noexcept;
    void flushPending() noexcept;
    bool hasPending() const noexcept;
    void run();
    void writeQueued();
    void writeRecord (const Record& record, const float* readings);
    void writeReadableReport (const Record& record, const float* readings);
    void writeCsvReport (const Record& record, const float* readings);
    int firstReportedChannel() const noexcept { return selectedChannel < 0 ? 0 : selectedChannel; }
    int endReportedChannel() const noexcept { return selectedChannel < 0 ? numberOfChannels : selectedChannel + 1; }

    LineSink sink;
    const int numberOfChannels;
    const double fileSampleRate;
    const bool waitsForWriter;

    // Report options and moving averages: set before the run, then the writing thread's.
    int selectedChannel = -1;
    bool reportCsv = false;
    ReportedValues::Flags reportFlags{};
    bool headerWritten = false;
    static constexpr int movingAverageLength = 50;
    /** Per value, the moving average of each of its readings. */
    std::array<std::vector<SimpleMovingAverage>, ReportedValues::numberOfValues> movingAverages;
    /** Per value, where its readings start in a record's readings. */
    std::array<int, ReportedValues::numberOfValues> readingOffsets{};

    // The FIFO: records and their readings, readingsPerRecord floats each.
    std::vector<Record> records;
    std::vector<float> readings;
    juce::AbstractFifo fifo;

    // What the audio thread could not queue, in the order it is written.
    Record lostReports{Event::reportsLost}, pendingSilence{Event::silenceInserted},
        pendingHostChange{Event::hostChanged}, pendingDecodingFailure{Event::decodingFailed}, pendingStop{Event::stopped};

    std::atomic<bool> stopRequested{false};
    juce::WaitableEvent writerWakeUp, recordsWritten;
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (ValidationReportWriter)
};
} // namespace orvane
