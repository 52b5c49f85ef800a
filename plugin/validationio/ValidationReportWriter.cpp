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

const char* const readableLabels[] = {" average (ch. ", " peak (ch. ", " true peak (ch. ", " maximum (ch. ", " true max. (ch. "};
const char* const readableLabelEnds[] = {"):    ", "):       ", "):  ", "):    ", "):  "};
const char* const csvColumnPrefixes[] = {"avg_", "pk_", "tru_", "max_", "mxt_"};
const char* const loudnessLabels[] = {"Loudness momentary:      ", "Loudness short-term:     ", "Loudness integrated:     ",
                                      "Loudness range:          "};
const char* const loudnessUnits[] = {" LUFS", " LUFS", " LUFS", " LU"};
const char* const loudnessColumns[] = {"mom", "sht", "int", "lra"};
} // namespace

ValidationReportWriter::ValidationReportWriter (LineSink sinkToUse, int channels, double rate, int initialCrestFactor,
                                                int capacityInRecords, bool waitForWriter) :
    sink (std::move (sinkToUse)),
    numberOfChannels (juce::jmax (0, channels)),
    fileSampleRate (rate),
    waitsForWriter (waitForWriter),
    records ((size_t)juce::jmax (2, capacityInRecords) + 1),
    readings (records.size() * (size_t)valuesPerRecord()),
    fifo ((int)records.size())
{
    const float initialLevel = LevelBallistics::getMeterMinimumDecibel() + (float)initialCrestFactor;
    for (auto& averages : levelAverages)
    {
        averages.reserve ((size_t)numberOfChannels);
        for (int c = 0; c < numberOfChannels; ++c)
            averages.emplace_back (movingAverageLength, initialLevel);
    }

    thread = std::thread ([this]
                          { run(); });
}

ValidationReportWriter::~ValidationReportWriter()
{
    stopRequested = true;
    writerWakeUp.signal();
    thread.join();

    for (auto* pending : {&lostReports, &pendingSilence, &pendingHostChange, &pendingStop})
        if (pending->amount > 0)
            writeRecord (*pending, nullptr);
}

void ValidationReportWriter::setReportOptions (int channel, bool csv, const std::array<bool, numberOfValues>& flags)
{
    selectedChannel = (channel >= 0 && channel < numberOfChannels) ? channel : -1;
    reportCsv = csv;
    reportFlags = flags;
}

void ValidationReportWriter::writeLine (juce::int64 position, const juce::String& text) const
{
    sink ("[Validation - " + ValidationReportFormat::formatTimecode ((float)position / (float)fileSampleRate) + "] " + text, false);
}

//==============================================================================
bool ValidationReportWriter::push (const Record& record, const LevelBallistics* levels,
                                   const PublishedLoudness::Readings* loudness) noexcept
{
    if (fifo.getFreeSpace() < 1)
        return false;

    const auto scope = fifo.write (1);
    const auto index = (size_t)scope.startIndex1;
    records[index] = record;

    if (levels != nullptr)
    {
        float* values = readings.data() + index * (size_t)valuesPerRecord();
        for (int c = 0; c < numberOfChannels; ++c)
        {
            values[averageMeterLevel * numberOfChannels + c] = levels->getAverageMeterLevel (c);
            values[peakMeterLevel * numberOfChannels + c] = levels->getPeakMeterLevel (c);
            values[truePeakMeterLevel * numberOfChannels + c] = levels->getTruePeakMeterLevel (c);
            values[maximumPeakLevel * numberOfChannels + c] = levels->getMaximumPeakLevel (c);
            values[maximumTruePeakLevel * numberOfChannels + c] = levels->getMaximumTruePeakLevel (c);
        }
        values[5 * numberOfChannels] = levels->getStereoMeterValue();
        values[5 * numberOfChannels + 1] = levels->getPhaseCorrelation();
        const float none = std::numeric_limits<float>::quiet_NaN();
        values[5 * numberOfChannels + 2] = loudness != nullptr ? loudness->momentaryLufs : none;
        values[5 * numberOfChannels + 3] = loudness != nullptr ? loudness->shortTermLufs : none;
        values[5 * numberOfChannels + 4] = loudness != nullptr ? loudness->integratedLufs : none;
        values[5 * numberOfChannels + 5] = loudness != nullptr ? loudness->loudnessRangeLu : none;
    }
    return true;
}

bool ValidationReportWriter::hasPending() const noexcept
{
    return lostReports.amount > 0 || pendingSilence.amount > 0 || pendingHostChange.amount > 0 || pendingStop.amount > 0;
}

void ValidationReportWriter::flushPending() noexcept
{
    for (auto* pending : {&lostReports, &pendingSilence, &pendingHostChange, &pendingStop})
    {
        if (pending->amount == 0)
            continue;
        if (!push (*pending, nullptr))
            return;
        pending->amount = 0;
    }
}

void ValidationReportWriter::queueReport (juce::int64 position, int crestFactor, const LevelBallistics& levels,
                                          const PublishedLoudness::Readings* loudness) noexcept
{
    flushPending();
    if (!hasPending() && push ({Event::report, position, 0, crestFactor}, &levels, loudness))
        return;

    if (lostReports.amount++ == 0)
        lostReports.position = position;
}

void ValidationReportWriter::queueEvent (Event event, juce::int64 position, juce::int64 amount) noexcept
{
    flushPending();
    if (!hasPending() && push ({event, position, amount, 0}, nullptr))
        return;

    // Kept for later, merged with one of its kind that is waiting already.
    auto& pending = event == Event::silenceInserted ? pendingSilence : event == Event::hostChanged ? pendingHostChange
                                                                                                   : pendingStop;
    if (event == Event::reportsLost || event == Event::report)
        return;
    if (pending.amount == 0)
        pending.position = position;
    pending.amount = event == Event::silenceInserted ? pending.amount + amount : juce::jmax ((juce::int64)1, amount);
}

void ValidationReportWriter::waitUntilWritten() noexcept
{
    if (!waitsForWriter)
        return;

    writerWakeUp.signal();
    while (fifo.getNumReady() > 0)
        recordsWritten.wait (waitMilliseconds);
}

//==============================================================================
void ValidationReportWriter::run()
{
    for (;;)
    {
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
        writeRecord (records[index], readings.data() + index * (size_t)valuesPerRecord());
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
        average.addSample (value);
        auto text = label + ValidationReportFormat::formatSignedValue (value) + unit;
        if (average.isValid())
            text << suffixStart << ValidationReportFormat::formatSignedValue (average.getAverage()) << unit;
        writeLine (record.position, text);
    };

    for (int value = averageMeterLevel; value <= maximumTruePeakLevel; ++value)
    {
        if (!reportFlags[(size_t)value])
            continue;

        for (int c = firstReportedChannel(); c < endReportedChannel(); ++c)
        {
            const auto label = modeName + readableLabels[value] + juce::String (c + 1) + readableLabelEnds[value];
            writeValueLine (label, values[value * numberOfChannels + c] + (float)crest, levelAverages[value][(size_t)c], " dB");
        }
    }

    if (reportFlags[stereoMeterValue])
        writeValueLine ("Stereo meter value:      ", values[5 * numberOfChannels], stereoMeterValueAverage, "");
    if (reportFlags[phaseCorrelation])
        writeValueLine ("Phase correlation:       ", values[5 * numberOfChannels + 1], phaseCorrelationAverage, "");
    // The loudness measures are windows and integrals already: no moving average of them.
    if (reportFlags[loudness])
        for (int i = 0; i < numberOfLoudnessValues; ++i)
            writeLine (record.position, loudnessLabels[i] + ValidationReportFormat::formatSignedValue (values[5 * numberOfChannels + 2 + i]) + loudnessUnits[i]);

    writeLine (record.position, {});
}

void ValidationReportWriter::writeCsvReport (const Record& record, const float* values)
{
    if (!headerWritten)
    {
        juce::String header ("\"timecode\"\t");
        for (int value = averageMeterLevel; value <= maximumTruePeakLevel; ++value)
            if (reportFlags[(size_t)value])
                for (int c = firstReportedChannel(); c < endReportedChannel(); ++c)
                    header << "\"" << csvColumnPrefixes[value] << (c + 1) << "\"\t";

        if (reportFlags[stereoMeterValue])
            header << "\"stereo\"\t";
        if (reportFlags[phaseCorrelation])
            header << "\"corr\"\t";
        if (reportFlags[loudness])
            for (const auto* column : loudnessColumns)
                header << "\"" << column << "\"\t";

        sink (header, true);
        headerWritten = true;
    }

    const float crest = (float)record.crestFactor;
    auto line = "\"" + ValidationReportFormat::formatTimecode ((float)record.position / (float)fileSampleRate) + "\"\t";

    for (int value = averageMeterLevel; value <= maximumTruePeakLevel; ++value)
        if (reportFlags[(size_t)value])
            for (int c = firstReportedChannel(); c < endReportedChannel(); ++c)
                line << ValidationReportFormat::formatSignedValue (values[value * numberOfChannels + c] + crest) << "\t";

    for (int value : {(int)stereoMeterValue, (int)phaseCorrelation})
        if (reportFlags[(size_t)value])
            line << ValidationReportFormat::formatSignedValue (values[5 * numberOfChannels + value - stereoMeterValue]) << "\t";
    if (reportFlags[loudness])
        for (int i = 0; i < numberOfLoudnessValues; ++i)
            line << ValidationReportFormat::formatSignedValue (values[5 * numberOfChannels + 2 + i]) << "\t";

    sink (line, true);
}
} // namespace orvane
