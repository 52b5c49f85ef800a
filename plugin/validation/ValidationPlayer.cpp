#include "plugin/validation/ValidationPlayer.h"

#include "plugin/engine/LevelBallistics.h"

#include <cmath>
#include <cstdio>

namespace
{
constexpr int tailSeconds = 20;

juce::String generalNumber (double value)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%g", value);
    return text;
}

const char* const readableLabels[] = {" average (ch. ", " peak (ch. ", " true peak (ch. ", " maximum (ch. ", " true max. (ch. "};
const char* const readableLabelEnds[] = {"):    ", "):       ", "):  ", "):    ", "):  "};
const char* const csvColumnPrefixes[] = {"avg_", "pk_", "tru_", "max_", "mxt_"};
} // namespace

ValidationPlayer::LineSink ValidationPlayer::debugOutputSink()
{
    return [] (const juce::String& line, bool)
    { juce::Logger::outputDebugString (line); };
}

ValidationPlayer::ValidationPlayer (const juce::File& audioFile, int hostSampleRateToUse, LevelBallistics* levelsToUse,
                                    int crestFactorToUse, LineSink sinkToUse) :
    hostSampleRate (hostSampleRateToUse),
    crestFactor (crestFactorToUse),
    levels (levelsToUse),
    sink (sinkToUse ? std::move (sinkToUse) : debugOutputSink())
{
    numberOfChannels = levels != nullptr ? juce::jmax (0, levels->getNumberOfChannels()) : 0;
    const float initialLevel = LevelBallistics::getMeterMinimumDecibel() + (float)crestFactorToUse;

    for (auto& averages : levelAverages)
    {
        averages.reserve ((size_t)numberOfChannels);
        for (int c = 0; c < numberOfChannels; ++c)
            averages.emplace_back (movingAverageLength, initialLevel);
    }

    juce::AudioFormatManager formatManager;
    formatManager.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (audioFile));

    if (reader == nullptr)
        return;

    const auto fileChannels = (int)reader->numChannels;
    const auto bitsPerSample = (int)reader->bitsPerSample;
    const auto readerSampleRate = reader->sampleRate;
    source = std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);
    endPosition = source->getTotalLength() + (juce::int64)tailSeconds * hostSampleRate;
    playing = true;

    log ("Audio file: \"" + audioFile.getFullPathName() + "\"");
    log (juce::String (fileChannels) + " channel(s), " + generalNumber (readerSampleRate) + " Hz, " + juce::String (bitsPerSample) + " bit");

    fileSampleRate = (float)readerSampleRate;

    if (readerSampleRate != (double)hostSampleRate)
    {
        ratesMatch = false;
        log ({});
        log ("WARNING: sample rate mismatch (host: " + juce::String (hostSampleRate) + " Hz)!");
        log ({});
    }

    log ({});
    log ("Starting validation ...");
    log ({});
}

ValidationPlayer::~ValidationPlayer()
{
    if (isStillPlaying())
        stopPlaying();
}

//==============================================================================
void ValidationPlayer::setReportOptions (int channel, bool csv, bool average, bool peak, bool maximumPeak,
                                         bool truePeak, bool maximumTruePeak, bool stereo, bool correlation)
{
    if (channel >= numberOfChannels && playing)
        log ("WARNING: channel " + juce::String (channel + 1) + " does not exist, reporting all channels");

    selectedChannel = (channel >= 0 && channel < numberOfChannels) ? channel : -1;
    reportCsv = csv;
    reportFlags = {average, peak, truePeak, maximumPeak, maximumTruePeak, stereo, correlation};

    bool any = false;
    for (auto flag : reportFlags)
        any = any || flag;

    reportEnabled = any && playing;
}

void ValidationPlayer::setCrestFactor (int newCrestFactor) noexcept
{
    crestFactor = newCrestFactor;
}

void ValidationPlayer::setLevels (LevelBallistics* currentLevels, int currentHostSampleRate)
{
    if (currentLevels == nullptr)
    {
        levels = nullptr;
        return;
    }

    if (currentLevels->getNumberOfChannels() == numberOfChannels && currentHostSampleRate == hostSampleRate)
    {
        levels = currentLevels;
        return;
    }

    levels = nullptr;
    if (playing)
    {
        log ("WARNING: the host changed its channel layout or sample rate (" + juce::String (currentHostSampleRate) + " Hz)!");
        stopPlaying();
    }
}

//==============================================================================
void ValidationPlayer::fillBuffer (juce::AudioBuffer<float>& buffer)
{
    if (reportEnabled && levels != nullptr)
    {
        if (reportCsv)
            writeCsvReport();
        else
            writeReadableReport();
    }

    if (!isStillPlaying())
        return;

    buffer.clear();
    juce::AudioSourceChannelInfo info (buffer);
    source->getNextAudioBlock (info);
}

bool ValidationPlayer::isStillPlaying()
{
    if (!playing)
        return false;

    if (source->getNextReadPosition() < endPosition)
        return true;

    stopPlaying();
    return false;
}

void ValidationPlayer::stopPlaying()
{
    // The exchange makes the stop line appear once even if two threads notice the end together.
    if (playing.exchange (false))
    {
        reportEnabled = false;
        log ("Stopping validation ...");
    }
}

juce::String ValidationPlayer::getTimecode() const
{
    if (source == nullptr)
        return formatTimecode (0.0f);

    return formatTimecode ((float)source->getNextReadPosition() / fileSampleRate);
}

//==============================================================================
juce::String ValidationPlayer::modeNameFor (int crest)
{
    switch (crest)
    {
        case 20:
            return "K-20";
        case 14:
            return "K-14";
        case 12:
            return "K-12";
        default:
            return "NORM";
    }
}

juce::String ValidationPlayer::formatSignedValue (float value)
{
    if (std::isnan (value))
        return "nan";
    if (std::isinf (value))
        return value < 0.0f ? "-inf" : "+inf";

    const double hundredths = std::floor (std::abs ((double)value) * 100.0 + 0.5);
    if (hundredths > 1.0e15)
        return (value < 0.0f ? "" : "+") + juce::String (value, 2);

    const auto whole = (long long)hundredths;
    char text[48];
    std::snprintf (text, sizeof (text), "%s%lld.%02lld", value < 0.0f ? "-" : "+", whole / 100, whole % 100);
    return text;
}

juce::String ValidationPlayer::formatTimecode (float seconds)
{
    // A time that is not a number, infinite (a file rate of 0) or negative reads as the start.
    if (!std::isfinite (seconds) || seconds < 0.0f || seconds > 1.0e9f)
        seconds = 0.0f;

    auto whole = (int)seconds;
    auto milliseconds = (int)((seconds - (float)whole) * 1000.0f + 0.5f);

    // A fraction that rounds up to a full second belongs to the next second.
    if (milliseconds >= 1000)
    {
        milliseconds -= 1000;
        ++whole;
    }

    char text[32];
    std::snprintf (text, sizeof (text), "%02d:%02d.%03d", whole / 60, whole % 60, milliseconds);
    return text;
}

//==============================================================================
void ValidationPlayer::log (const juce::String& text) const
{
    sink ("[Validation - " + getTimecode() + "] " + text, false);
}

float ValidationPlayer::readLevel (int value, int channel, float crest) const noexcept
{
    switch (value)
    {
        case averageMeterLevel:
            return levels->getAverageMeterLevel (channel) + crest;
        case peakMeterLevel:
            return levels->getPeakMeterLevel (channel) + crest;
        case truePeakMeterLevel:
            return levels->getTruePeakMeterLevel (channel) + crest;
        case maximumPeakLevel:
            return levels->getMaximumPeakLevel (channel) + crest;
        case maximumTruePeakLevel:
            return levels->getMaximumTruePeakLevel (channel) + crest;
        case stereoMeterValue:
            return levels->getStereoMeterValue();
        case phaseCorrelation:
            return levels->getPhaseCorrelation();
        default:
            return 0.0f;
    }
}

int ValidationPlayer::firstReportedChannel() const noexcept
{
    return selectedChannel < 0 ? 0 : selectedChannel;
}

int ValidationPlayer::endReportedChannel() const noexcept
{
    return selectedChannel < 0 ? numberOfChannels : selectedChannel + 1;
}

void ValidationPlayer::writeReadableReport()
{
    // One load: the mode name and the offset of a report always belong together.
    const int crest = crestFactor.load();
    const auto modeName = modeNameFor (crest);
    const auto suffixStart = "   SMA(" + juce::String (movingAverageLength) + "): ";

    const auto writeLine = [this, &suffixStart] (const juce::String& label, float value, SimpleMovingAverage& average,
                                                 const char* unit)
    {
        average.addSample (value);
        auto text = label + formatSignedValue (value) + unit;
        if (average.isValid())
            text << suffixStart << formatSignedValue (average.getAverage()) << unit;
        log (text);
    };

    for (int value = averageMeterLevel; value <= maximumTruePeakLevel; ++value)
    {
        if (!isReported (value))
            continue;

        for (int c = firstReportedChannel(); c < endReportedChannel(); ++c)
        {
            const auto label = modeName + readableLabels[value] + juce::String (c + 1) + readableLabelEnds[value];
            writeLine (label, readLevel (value, c, (float)crest), levelAverages[value][(size_t)c], " dB");
        }
    }

    if (isReported (stereoMeterValue))
        writeLine ("Stereo meter value:      ", readLevel (stereoMeterValue, 0, 0.0f), stereoMeterValueAverage, "");
    if (isReported (phaseCorrelation))
        writeLine ("Phase correlation:       ", readLevel (phaseCorrelation, 0, 0.0f), phaseCorrelationAverage, "");

    log ({});
}

void ValidationPlayer::writeCsvReport()
{
    if (!headerWritten)
    {
        juce::String header ("\"timecode\"\t");
        for (int value = averageMeterLevel; value <= maximumTruePeakLevel; ++value)
            if (isReported (value))
                for (int c = firstReportedChannel(); c < endReportedChannel(); ++c)
                    header << "\"" << csvColumnPrefixes[value] << (c + 1) << "\"\t";

        if (isReported (stereoMeterValue))
            header << "\"stereo\"\t";
        if (isReported (phaseCorrelation))
            header << "\"corr\"\t";

        sink (header, true);
        headerWritten = true;
    }

    const float crest = (float)crestFactor.load();
    auto line = "\"" + getTimecode() + "\"\t";

    for (int value = averageMeterLevel; value <= maximumTruePeakLevel; ++value)
        if (isReported (value))
            for (int c = firstReportedChannel(); c < endReportedChannel(); ++c)
                line << formatSignedValue (readLevel (value, c, crest)) << "\t";

    for (int value : {(int)stereoMeterValue, (int)phaseCorrelation})
        if (isReported (value))
            line << formatSignedValue (readLevel (value, 0, 0.0f)) << "\t";

    sink (line, true);
}
