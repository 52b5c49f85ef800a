/*
 * Carries reports and events from the audio thread to a writing thread that turns them into text
 * for the line sink. A slot index is shared by the record ring and a flat array of floats, so a
 * report's readings travel beside its record without allocation. When the ring is full, losses and
 * events collect in one pending record per kind, and queueReport and queueEvent try to flush these
 * before queueing anything newer. The writing thread drains the ring in run; the destructor stops
 * and joins it, then writes what is still pending. The options and moving averages have no lock,
 * so they must be set before the first record is queued.
 */
#include "plugin/validationio/ValidationReportWriter.h"

#include "plugin/engine/LevelBallistics.h"
#include "plugin/validationio/ValidationReportFormat.h"

namespace orvane
{

namespace
{
// How often the writing thread looks for records when nobody wakes it (in a host nobody does: the
// audio thread makes no system call).
constexpr int pollMilliseconds = 10;
constexpr int waitMilliseconds = 5;
} // namespace

// The ring gets one slot more than asked because AbstractFifo keeps one free to tell full from
// empty: a capacity of 2 gives 3 slots. The initialisers run in declaration order, and readings
// depends on numberOfChannels and records being set before it.
ValidationReportWriter::ValidationReportWriter (LineSink sinkToUse, int channels, double rate, int initialCrestFactor,
                                                int capacityInRecords, bool waitForWriter) :
    sink (std::move (sinkToUse)),
    numberOfChannels (juce::jmax (0, channels)),
    fileSampleRate (rate),
    waitsForWriter (waitForWriter),
    records ((size_t)juce::jmax (2, capacityInRecords) + 1),
    readings (records.size() * (size_t)readingsPerRecord (numberOfChannels)),
    fifo ((int)records.size())
{
    // A level's moving average starts at the meter floor, the others at 0.
    const float initialLevel = LevelBallistics::getMeterMinimumDecibel() + (float)initialCrestFactor;
    // Offsets are running sums of the reading counts: with two channels, a per-channel value
    // placed first takes floats 0 and 1, and the next value starts at 2. push and both report
    // writers rely on this layout.
    int offset = 0;
    for (const auto& value : ReportedValues::all())
    {
        auto& averages = movingAverages[(size_t)value.value];
        averages.reserve ((size_t)readingsOf (value));
        for (int c = 0; c < readingsOf (value); ++c)
            averages.emplace_back (movingAverageLength, value.perChannel ? initialLevel : 0.0f);
        readingOffsets[(size_t)value.value] = offset;
        offset += readingsOf (value);
    }

    // Started last, because run uses the offsets and averages filled above.
    thread = std::thread ([this]
                          { run(); });
}

ValidationReportWriter::~ValidationReportWriter()
{
    // The flag is set before the wake-up, so the woken thread sees it, drains the ring once more
    // and ends.
    stopRequested = true;
    writerWakeUp.signal();
    thread.join();

    // After the join this thread alone touches the sink and the pending records. None of them is a
    // report, so writeRecord needs no readings.
    for (auto* pending : {&lostReports, &pendingSilence, &pendingHostChange, &pendingDecodingFailure, &pendingStop})
        if (pending->amount > 0)
            writeRecord (*pending, nullptr);
}

int ValidationReportWriter::readingsPerRecord (int channels) noexcept
{
    int count = 0;
    for (const auto& value : ReportedValues::all())
        count += value.numberOfReadings (channels);
    return count;
}

void ValidationReportWriter::setReportOptions (int channel, bool csv, const ReportedValues::Flags& flags)
{
    // A channel out of range selects all: with two channels, 2 becomes -1.
    selectedChannel = (channel >= 0 && channel < numberOfChannels) ? channel : -1;
    reportCsv = csv;
    reportFlags = flags;
}

void ValidationReportWriter::writeLine (juce::int64 position, const juce::String& text) const
{
    sink ("[Validation - " + ValidationReportFormat::formatTimecode ((float)position / (float)fileSampleRate) + "] " + text, false);
}

//==============================================================================
bool ValidationReportWriter::push (const Record& record, const LevelBallistics* levels) noexcept
{
    if (fifo.getFreeSpace() < 1)
        return false;

    // The scope publishes the slot when it is destroyed on return, after the record and readings
    // are filled in, so the writing thread cannot see a half-written one.
    const auto scope = fifo.write (1);
    const auto index = (size_t)scope.startIndex1;
    records[index] = record;

    if (levels != nullptr)
    {
        // Each slot owns a fixed block: with 5 readings per record, slot 3 starts at float 15.
        float* values = readings.data() + index * (size_t)readingsPerRecord (numberOfChannels);
        for (const auto& value : ReportedValues::all())
            for (int c = 0; c < readingsOf (value); ++c)
                values[readingOffsets[(size_t)value.value] + c] = value.reading (*levels, c);
    }
    return true;
}

bool ValidationReportWriter::hasPending() const noexcept
{
    // A positive amount marks a pending record as occupied; flushPending frees it by setting 0.
    return lostReports.amount > 0 || pendingSilence.amount > 0 || pendingHostChange.amount > 0 || pendingDecodingFailure.amount > 0 || pendingStop.amount > 0;
}

void ValidationReportWriter::flushPending() noexcept
{
    for (auto* pending : {&lostReports, &pendingSilence, &pendingHostChange, &pendingDecodingFailure, &pendingStop})
    {
        if (pending->amount == 0)
            continue;
        // Stops at the first record that does not fit, leaving it and those after it pending in
        // their order.
        if (!push (*pending, nullptr))
            return;
        pending->amount = 0;
    }
}

void ValidationReportWriter::queueReport (juce::int64 position, int crestFactor, const LevelBallistics& levels) noexcept
{
    flushPending();
    // While something is pending a new report is counted as lost, even if a slot has just become
    // free, so it cannot overtake the older notice.
    if (!hasPending() && push ({Event::report, position, 0, crestFactor}, &levels))
        return;

    // Losses merge under the first position: reports lost at 48000, 96000 and 144000 become one
    // record of amount 3 at 48000.
    if (lostReports.amount++ == 0)
        lostReports.position = position;
}

void ValidationReportWriter::queueEvent (Event event, juce::int64 position, juce::int64 amount) noexcept
{
    flushPending();
    if (!hasPending() && push ({event, position, amount, 0}, nullptr))
        return;

    // Kept for later, merged with one of its kind that is waiting already.
    auto& pending = event == Event::silenceInserted  ? pendingSilence
                    : event == Event::hostChanged    ? pendingHostChange
                    : event == Event::decodingFailed ? pendingDecodingFailure
                                                     : pendingStop;
    // These two kinds have no pending record of their own here and the selection above falls
    // through to pendingStop, which must stay untouched.
    if (event == Event::reportsLost || event == Event::report)
        return;
    if (pending.amount == 0)
        pending.position = position;
    // Silence adds up, 512 and then 256 frames giving 768, while other kinds keep the latest
    // amount. That is raised to at least 1, since a stop queued with 0 would otherwise look empty.
    pending.amount = event == Event::silenceInserted ? pending.amount + amount : juce::jmax ((juce::int64)1, amount);
}

void ValidationReportWriter::waitUntilWritten() noexcept
{
    if (!waitsForWriter)
        return;

    writerWakeUp.signal();
    // The ready count drops only after a slot's lines have reached the sink, so 0 means written.
    // The timed wait rechecks the count even if a signal is missed.
    while (fifo.getNumReady() > 0)
        recordsWritten.wait (waitMilliseconds);
}

//==============================================================================
void ValidationReportWriter::run()
{
    for (;;)
    {
        // Read before draining: records queued before the stop request are then still written in
        // the last pass. Testing the flag afterwards could end the thread with records left.
        const bool ending = stopRequested.load();
        writeQueued();
        if (waitsForWriter)
            recordsWritten.signal();
        if (ending)
            return;
        writerWakeUp.wait (waitsForWriter ? waitMilliseconds : pollMilliseconds);
    }
}

void ValidationReportWriter::writeQueued()
{
    while (fifo.getNumReady() > 0)
    {
        // The slot is handed back only once its lines have been written.
        const auto scope = fifo.read (1);
        const auto index = (size_t)scope.startIndex1;
        writeRecord (records[index], readings.data() + index * (size_t)readingsPerRecord (numberOfChannels));
    }
}

void ValidationReportWriter::writeRecord (const Record& record, const float* values)
{
    switch (record.event)
    {
        case Event::report:
            if (reportCsv)
                writeCsvReport (record, values);
            else
                writeReadableReport (record, values);
            break;
        case Event::stopped:
            writeLine (record.position, "Stopping validation ...");
            break;
        case Event::silenceInserted:
            writeLine (record.position, "WARNING: the file could not be read fast enough: " + juce::String (record.amount) + " samples of silence played here, the file goes on after them");
            break;
        case Event::reportsLost:
            writeLine (record.position, "WARNING: " + juce::String (record.amount) + " report(s) from here on lost: the report writer fell behind");
            break;
        case Event::hostChanged:
            writeLine (record.position, "WARNING: the host changed its channel layout or sample rate (" + juce::String (record.amount) + " Hz)!");
            break;
        case Event::decodingFailed:
            writeLine (record.position, decodingFailedError);
            break;
    }
}

void ValidationReportWriter::writeReadableReport (const Record& record, const float* values)
{
    const int crest = record.crestFactor;
    const auto modeName = ValidationReportFormat::modeNameFor (crest);
    const auto suffixStart = "   SMA(" + juce::String (movingAverageLength) + "): ";

    const auto writeValueLine = [this, &record, &suffixStart] (const juce::String& label, float value, SimpleMovingAverage& average,
                                                               const char* unit)
    {
        // The current value enters the average before it is printed, so the SMA on a line includes
        // that line's own reading.
        average.addSample (value);
        auto text = label + ValidationReportFormat::formatSignedValue (value) + unit;
        if (average.isValid())
            text << suffixStart << ValidationReportFormat::formatSignedValue (average.getAverage()) << unit;
        writeLine (record.position, text);
    };

    for (const auto& value : ReportedValues::all())
    {
        // Hidden values are skipped before their averages are fed, as are channels outside the
        // selection below.
        if (!reportFlags[(size_t)value.value])
            continue;

        const float* readingsOfValue = values + readingOffsets[(size_t)value.value];
        auto& averages = movingAverages[(size_t)value.value];
        if (value.parts != nullptr)
        {
            for (int part = 0; part < value.numberOfParts; ++part)
                writeLine (record.position, value.parts[part].readableLabel + ValidationReportFormat::formatSignedValue (readingsOfValue[part]) + value.parts[part].unit);
            continue;
        }
        if (!value.perChannel)
        {
            writeValueLine (value.readableLabel, readingsOfValue[0], averages[0], value.unit);
            continue;
        }
        for (int c = firstReportedChannel(); c < endReportedChannel(); ++c)
        {
            const auto label = modeName + value.readableLabel + juce::String (c + 1) + value.readableLabelEnd;
            // The crest shifts the level onto the K scale: -23.20 with K-20 prints as -3.20. The
            // averages were started with the same kind of offset.
            writeValueLine (label, readingsOfValue[c] + (float)crest, averages[(size_t)c], value.unit);
        }
    }

    // The empty text still gets the timecode prefix, and closes the report's block.
    writeLine (record.position, {});
}

void ValidationReportWriter::writeCsvReport (const Record& record, const float* values)
{
    // Written once, before the first row. Its loop must keep the same order and conditions as the
    // row loop below, or columns and values drift apart.
    if (!headerWritten)
    {
        juce::String header ("\"timecode\"\t");
        for (const auto& value : ReportedValues::all())
        {
            if (!reportFlags[(size_t)value.value])
                continue;
            if (value.parts != nullptr)
                for (int part = 0; part < value.numberOfParts; ++part)
                    header << "\"" << value.parts[part].csvColumn << "\"\t";
            else if (!value.perChannel)
                header << "\"" << value.csvColumn << "\"\t";
            else
                for (int c = firstReportedChannel(); c < endReportedChannel(); ++c)
                    header << "\"" << value.csvColumn << (c + 1) << "\"\t";
        }

        sink (header, true);
        headerWritten = true;
    }

    const float crest = (float)record.crestFactor;
    // Position over rate gives seconds: 72000 frames at 48000 Hz read 00:01.500.
    auto line = "\"" + ValidationReportFormat::formatTimecode ((float)record.position / (float)fileSampleRate) + "\"\t";

    for (const auto& value : ReportedValues::all())
    {
        if (!reportFlags[(size_t)value.value])
            continue;
        const float* readingsOfValue = values + readingOffsets[(size_t)value.value];
        if (value.parts != nullptr)
            for (int part = 0; part < value.numberOfParts; ++part)
                line << ValidationReportFormat::formatSignedValue (readingsOfValue[part]) << "\t";
        else if (!value.perChannel)
            line << ValidationReportFormat::formatSignedValue (readingsOfValue[0]) << "\t";
        else
            for (int c = firstReportedChannel(); c < endReportedChannel(); ++c)
                line << ValidationReportFormat::formatSignedValue (readingsOfValue[c] + crest) << "\t";
    }

    sink (line, true);
}
} // namespace orvane
