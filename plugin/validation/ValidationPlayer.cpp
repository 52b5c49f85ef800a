/*
 * Plays a decoded audio file into the host's blocks and reports the meter readings that belong to
 * them. The constructor opens the file, fixes the end of the run, starts the writer and, when the
 * sample rates agree, the read-ahead. For each block setLevels comes first, then fillBuffer, which
 * queues a report, pops decoded frames and moves position on; stopPlaying ends the run. The atomic
 * playing becomes true only once the file has opened, and code that uses writer first tests
 * playing, reportEnabled or the pointer itself.
 */
#include "plugin/validation/ValidationPlayer.h"

#include "plugin/engine/LevelBallistics.h"
#include "plugin/validationio/ValidationAudioFile.h"
#include "plugin/validationio/ValidationReadAhead.h"
#include "plugin/validationio/ValidationReportWriter.h"

#include <cmath>
#include <cstdio>

namespace orvane
{

namespace
{
constexpr int tailSeconds = 20;
constexpr double readAheadSeconds = 4.0;

juce::String generalNumber (double value)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%g", value);
    return text;
}
} // namespace

ValidationPlayer::LineSink ValidationPlayer::debugOutputSink()
{
    return [] (const juce::String& line, bool)
    { juce::Logger::outputDebugString (line); };
}

ValidationPlayer::ValidationPlayer (const juce::File& audioFile, int hostSampleRateToUse, LevelBallistics* levelsToUse,
                                    int crestFactorToUse, LineSink sinkToUse) :
    ValidationPlayer (audioFile, hostSampleRateToUse, levelsToUse, crestFactorToUse, std::move (sinkToUse), Options())
{
}

ValidationPlayer::ValidationPlayer (const juce::File& audioFile, int hostSampleRateToUse, LevelBallistics* levelsToUse,
                                    int crestFactorToUse, LineSink sinkToUse, Options options) :
    waitsForThreads (options.waitForThreads),
    hostSampleRate (hostSampleRateToUse),
    crestFactor (crestFactorToUse),
    levels (levelsToUse),
    sink (sinkToUse ? std::move (sinkToUse) : debugOutputSink())
{
    numberOfChannels = levels != nullptr ? juce::jmax (0, levels->getNumberOfChannels()) : 0;

    ValidationAudioFile file (audioFile);
    if (!file.isOpen())
    {
        // playing stays false and writer stays null from here on, which is why setReportOptions
        // and fillBuffer test the pointer before using it.
        openError = file.getError();
        return;
    }

    const auto* reader = file.getReader();
    const auto fileChannels = (int)reader->numChannels;
    const auto bitsPerSample = (int)reader->bitsPerSample;
    const auto readerSampleRate = reader->sampleRate;
    const auto lengthInSamples = file.getLengthInSamples();
    fileSampleRate = (float)readerSampleRate;
    fileLength = lengthInSamples;
    // The tail of silence is counted at the host rate: a file of 480000 samples at 48000 Hz ends
    // at 480000 + 960000 = 1440000. The cast makes the product 64 bits wide.
    endPosition = lengthInSamples + (juce::int64)tailSeconds * hostSampleRate;
    playing = true;

    writer = std::make_unique<ValidationReportWriter> (sink, numberOfChannels, readerSampleRate, crestFactorToUse,
                                                       options.queuedReports, waitsForThreads);

    log ("Audio file: \"" + audioFile.getFullPathName() + "\"");
    log (juce::String (fileChannels) + " channel(s), " + generalNumber (readerSampleRate) + " Hz, " + juce::String (bitsPerSample) + " bit");
    for (const auto& note : file.getNotes())
        log (note);

    if (readerSampleRate != (double)hostSampleRate)
    {
        ratesMatch = false;
        log ({});
        log ("WARNING: sample rate mismatch (host: " + juce::String (hostSampleRate) + " Hz)!");
        log ({});
    }
    else
    {
        // At 48000 Hz four seconds give 192000 frames; the lower bound of 1.0 keeps the capacity
        // at 4 even for a rate of zero.
        const int capacity = options.readAheadFrames > 0 ? options.readAheadFrames : (int)(readAheadSeconds * juce::jmax (1.0, readerSampleRate));
        readAhead = std::make_unique<ValidationReadAhead> (file.releaseReader(), lengthInSamples,
                                                           numberOfChannels > 0 ? numberOfChannels : fileChannels, capacity, waitsForThreads);
    }

    log ({});
    log ("Starting validation ...");
    log ({});
}

ValidationPlayer::~ValidationPlayer()
{
    // The writer is gone before log runs, so the sink is not called from two threads at once and
    // the stop line follows the queued ones. The exchange tells whether stopPlaying has already
    // queued that line.
    readAhead.reset();
    const bool stillPlaying = playing.exchange (false);
    writer.reset();

    if (stillPlaying)
        log ("Stopping validation ...");
}

//==============================================================================
void ValidationPlayer::setReportOptions (int channel, bool csv, const ReportedValues::Flags& flags)
{
    if (channel >= numberOfChannels && playing)
        log ("WARNING: channel " + juce::String (channel + 1) + " does not exist, reporting all channels");

    bool any = false;
    for (auto flag : flags)
        any = any || flag;

    if (writer != nullptr)
        writer->setReportOptions (channel, csv, flags);
    reportEnabled = any && playing;
}

void ValidationPlayer::setCrestFactor (int newCrestFactor) noexcept
{
    crestFactor = newCrestFactor;
}

void ValidationPlayer::setLevels (LevelBallistics* currentLevels, int currentHostSampleRate) noexcept
{
    if (currentLevels == nullptr)
    {
        levels = nullptr;
        return;
    }

    // A player built without levels has numberOfChannels 0, so the first state that has channels
    // ends its run.
    if (currentLevels->getNumberOfChannels() == numberOfChannels && currentHostSampleRate == hostSampleRate)
    {
        levels = currentLevels;
        return;
    }

    levels = nullptr;
    if (playing)
    {
        // Queued before stopPlaying adds its own event, so the reason for the end precedes the
        // stop line.
        writer->queueEvent (ValidationReportWriter::Event::hostChanged, position.load(), currentHostSampleRate);
        stopPlaying();
    }
}

//==============================================================================
void ValidationPlayer::fillBuffer (juce::AudioBuffer<float>& buffer) noexcept
{
    // The report carries the position at the start of the block, because the readings are taken
    // before the block is filled.
    const auto played = position.load();

    if (reportEnabled && levels != nullptr)
        writer->queueReport (played, crestFactor.load(), *levels);

    if (isStillPlaying())
    {
        buffer.clear();
        const int wanted = buffer.getNumSamples();
        const int delivered = readAhead != nullptr ? readAhead->pop (buffer, 0, wanted) : 0;

        // Frames the reader has not delivered yet are not skipped: they follow the silence that
        // takes their place, and the run ends that much later.
        fileFramesPlayed += delivered;
        if (delivered < wanted && fileFramesPlayed < fileLength && readAhead != nullptr && readAhead->hasFailed())
        {
            // Everything decoded has been played: the rest of the file is not played as silence.
            writer->queueEvent (ValidationReportWriter::Event::decodingFailed, played + delivered, 1);
            stopPlaying();
        }
        else if (delivered < wanted && fileFramesPlayed < fileLength)
        {
            // With 512 frames wanted and 300 delivered, the event marks played + 300 with 212
            // missing frames, and the end moves 212 frames later. Once fileFramesPlayed reaches
            // fileLength neither branch runs, and the cleared buffer is the tail.
            writer->queueEvent (ValidationReportWriter::Event::silenceInserted, played + delivered, wanted - delivered);
            endPosition += wanted - delivered;
        }
        position.store (played + wanted);
    }

    if (writer != nullptr)
        writer->waitUntilWritten();
}

bool ValidationPlayer::isStillPlaying() noexcept
{
    if (!playing)
        return false;

    if (position.load() < endPosition)
        return true;

    stopPlaying();
    return false;
}

void ValidationPlayer::stopPlaying() noexcept
{
    // The exchange makes the stop line appear once even if two threads notice the end together.
    if (playing.exchange (false))
    {
        reportEnabled = false;
        writer->queueEvent (ValidationReportWriter::Event::stopped, position.load(), 1);
        writer->waitUntilWritten();
    }
}

juce::String ValidationPlayer::getTimecode() const
{
    if (fileSampleRate <= 0.0f)
        return formatTimecode (0.0f);

    // Position 72000 at 48000 Hz gives 1.5 s, shown as 00:01.500.
    return formatTimecode ((float)position.load() / fileSampleRate);
}

//==============================================================================
//==============================================================================
void ValidationPlayer::log (const juce::String& text) const
{
    // Calls the sink directly on the calling thread, so it is used from message-thread code; what
    // the audio thread has to report goes through the writer's queue.
    sink ("[Validation - " + getTimecode() + "] " + text, false);
}
} // namespace orvane
