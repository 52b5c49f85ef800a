#include "LoudnessFileMeasurement.h"

#include "FfmpegAudioDecoder.h"
#include "LoudnessChannelLayout.h"
#include "LoudnessHistoryMeasurement.h"

#include "plugin/validationio/ValidationAudioFile.h"
#include "quarn/dsp/FftwRunner.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace orvane;

namespace
{
constexpr int framesPerBlock = 1 << 16;

/** Threads that each run a job over their share of the channels, once per start, while the caller
    goes on (reading the next block); wait returns when all have done it. */
class ChannelWorkers
{
public:
    ChannelWorkers (int numberOfWorkers, std::function<void (int worker)> jobToRun) :
        job (std::move (jobToRun))
    {
        for (int w = 0; w < numberOfWorkers; ++w)
            threads.emplace_back ([this, w]
                                  { runWorker (w); });
    }

    ~ChannelWorkers()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            stopping = true;
        }
        started.notify_all();
        for (auto& thread : threads)
            thread.join();
    }

    void start()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            ++generation;
            running = (int)threads.size();
        }
        started.notify_all();
    }

    void wait()
    {
        std::unique_lock<std::mutex> lock (mutex);
        finished.wait (lock, [this]
                       { return running == 0; });
    }

private:
    void runWorker (int worker)
    {
        long long done = 0;
        for (;;)
        {
            {
                std::unique_lock<std::mutex> lock (mutex);
                started.wait (lock, [&]
                              { return stopping || generation != done; });
                if (stopping)
                    return;
                done = generation;
            }
            job (worker);
            {
                const std::lock_guard<std::mutex> lock (mutex);
                if (--running == 0)
                    finished.notify_all();
            }
        }
    }

    std::function<void (int)> job;
    std::mutex mutex;
    std::condition_variable started, finished;
    long long generation = 0;
    int running = 0;
    bool stopping = false;
    std::vector<std::thread> threads;
};

/** One warning about a file that holds less than its header claims, with the real figures. FFmpeg
    takes a WAV or AIFF header's length as no more than the file holds, so its own length note
    there tells only of a cut last frame; the validation run's opening of the same file gives what
    the header claims. */
void addLengthNote (juce::StringArray& notes, const juce::String& path, const FfmpegAudioDecoder& decoder)
{
    const int cutBytes = decoder.getCutFrameBytes();
    const auto cutFrame = juce::String (cutBytes) + (cutBytes == 1 ? " byte" : " bytes") + " of a cut frame";
    const auto container = decoder.getContainerDescription();
    if (path != "-" && (container == "a WAV file" || container == "an AIFF file"))
    {
        for (int i = notes.size(); --i >= 0;)
            if (notes[i].contains (" header claims "))
                notes.remove (i);
        const orvane::ValidationAudioFile opened (juce::File::getCurrentWorkingDirectory().getChildFile (path));
        for (const auto& note : opened.getNotes())
            if (note.contains (" header claims "))
            {
                auto text = note.replace ("; playing what it holds", "; measured what it holds");
                if (cutBytes > 0)
                    text = text.replace (" s); measured", " s) and " + cutFrame + "; measured");
                notes.add (text);
                return;
            }
    }
    if (cutBytes > 0)
        notes.add ("WARNING: the file ends in " + cutFrame + ", left out");
}

LoudnessFileMeasurement::Result failure (LoudnessFileMeasurement::Result result, int code, const juce::String& message)
{
    result.errorCode = code;
    result.error = message;
    return result;
}
} // namespace

LoudnessFileMeasurement::Result LoudnessFileMeasurement::measure (const juce::String& path, std::unique_ptr<quarn::loudness::LoudnessMeter>& meter,
                                                                  const ProgressCallback& progress)
{
    return measure (path, meter, progress, Request());
}

LoudnessFileMeasurement::Result LoudnessFileMeasurement::measure (const juce::String& path, std::unique_ptr<quarn::loudness::LoudnessMeter>& meter,
                                                                  const ProgressCallback& progress, const Request& request)
{
    Result result;
    result.file = path;

    FfmpegAudioDecoder decoder;
    if (!decoder.open (path, request.audioStream))
        return failure (result, decoder.getProblem() == FfmpegAudioDecoder::Problem::unsupportedFormat ? unsupportedFormat : fileNotReadable,
                        decoder.getError());

    result.sampleRate = decoder.getSampleRate();
    result.channels = decoder.getNumberOfChannels();

    if (result.sampleRate < lowestSampleRate || result.sampleRate > highestSampleRate)
        return failure (result, unsupportedSampleRate, "sample rate of " + juce::String (result.sampleRate) + " Hz not supported (8000 to 384000 Hz)");
    if (result.channels < 1 || result.channels > FfmpegAudioDecoder::maximumChannels)
        return failure (result, unsupportedChannelCount, juce::String (result.channels) + " channels not supported (1 to " + juce::String (FfmpegAudioDecoder::maximumChannels) + ")");

    // Each channel weighted by its role in the file's layout (or by the channel count without one).
    const LoudnessChannelLayout layout (decoder.getChannelIds(), result.channels);
    result.layout = layout.getName();
    result.channelNames = layout.getChannelNames();
    const auto weights = layout.getWeights();
    if (meter == nullptr || meter->getChannelWeights() != weights || meter->getSampleRate() != result.sampleRate)
        meter = std::make_unique<quarn::loudness::LoudnessMeter> (weights, result.sampleRate, quarn::dsp::FftwRunner::getDefaultLibraryFile());
    else
        meter->reset();
    if (!meter->isTruePeakAvailable())
        return failure (result, runFailed, "the FFTW library is missing, so the true peak cannot be measured");

    std::optional<LoudnessHistoryMeasurement> history;
    if (request.history)
        history.emplace (result.channels, result.sampleRate, meter->getChannelWeights(), request.crestFactor, request.averaging);

    // Two blocks: the workers measure one while this thread decodes the next into the other.
    juce::AudioBuffer<float> blocks[2] = {{result.channels, framesPerBlock}, {result.channels, framesPerBlock}};
    int framesIn[2] = {0, 0};
    juce::int64 position = 0;
    bool decodeFailed = false;
    const auto readBlock = [&] (int b)
    {
        const int frames = decodeFailed ? 0 : decoder.read (blocks[b].getArrayOfWritePointers(), framesPerBlock);
        decodeFailed = decodeFailed || frames < 0;
        framesIn[b] = juce::jmax (0, frames);
        position += framesIn[b];
    };

    int current = 0;
    const int numberOfWorkers = result.channels + (history ? 1 : 0);
    ChannelWorkers workers (numberOfWorkers, [&] (int worker)
                            {
        if (worker < result.channels)
            meter->processChannel (worker, blocks[current].getReadPointer (worker), framesIn[current]);
        else
            history->process (blocks[current].getArrayOfReadPointers(), framesIn[current]); });

    readBlock (current);
    while (framesIn[current] > 0)
    {
        workers.start();
        readBlock (1 - current);
        workers.wait();
        current = 1 - current;
        if (progress)
            progress (decoder.getProgress());
    }

    result.notes = decoder.getNotes();
    if (layout.getNote().isNotEmpty())
        result.notes.add (layout.getNote());
    addLengthNote (result.notes, path, decoder);
    result.seconds = (double)position / result.sampleRate;
    if (decodeFailed)
        return failure (result, fileNotReadable, decoder.getError());
    // A file of no audio would read as a measurement of nothing that succeeded.
    if (position == 0)
        return failure (result, unsupportedFormat, (decoder.getContainerDescription().isNotEmpty() ? decoder.getContainerDescription() : juce::String ("a file")) + " that holds no audio (0 frames)");

    for (int c = 0; c < result.channels; ++c)
        meter->finishChannel (c);
    result.measures = meter->getMeasures();
    if (history)
    {
        result.history.emplace();
        result.history->fileName = path == "-" ? juce::String ("standard input") : juce::File::getCurrentWorkingDirectory().getChildFile (path).getFileName();
        history->finish (*result.history);
    }
    return result;
}
