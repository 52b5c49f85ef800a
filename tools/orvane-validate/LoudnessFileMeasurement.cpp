#include "LoudnessFileMeasurement.h"

#include "plugin/validationio/ValidationAudioFile.h"

#include <condition_variable>
#include <mutex>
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
    Result result;
    result.file = path;
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);

    // The validation run's own opening: regular files only (a FIFO would block the reader), the
    // format found by content, the length the file holds rather than what its header claims.
    ValidationAudioFile audioFile (file);
    result.notes = audioFile.getNotes();
    if (!audioFile.isOpen())
        return failure (result, audioFile.getProblem() == ValidationAudioFile::Problem::unsupportedFormat ? unsupportedFormat : fileNotReadable,
                        audioFile.getError());
    const auto length = juce::jmax ((juce::int64)0, audioFile.getLengthInSamples());
    const std::unique_ptr<juce::AudioFormatReader> reader (audioFile.releaseReader());

    result.sampleRate = reader->sampleRate;
    result.channels = (int)reader->numChannels;
    result.seconds = result.sampleRate > 0.0 ? (double)length / result.sampleRate : 0.0;

    if (result.sampleRate < lowestSampleRate || result.sampleRate > highestSampleRate)
        return failure (result, unsupportedSampleRate, "sample rate of " + juce::String (result.sampleRate) + " Hz not supported (8000 to 384000 Hz)");
    if (result.channels != 1 && result.channels != 2 && result.channels != 5 && result.channels != 6)
        return failure (result, unsupportedChannelCount, juce::String (result.channels) + " channels not supported (1, 2, 5 or 6: mono, stereo, 5.0 or 5.1)");

    if (meter == nullptr || meter->getNumberOfChannels() != result.channels || meter->getSampleRate() != result.sampleRate)
        meter = std::make_unique<quarn::loudness::LoudnessMeter> (result.channels, result.sampleRate);
    else
        meter->reset (result.seconds);
    if (!meter->isTruePeakAvailable())
        return failure (result, runFailed, "the FFTW library is missing, so the true peak cannot be measured");

    // Two blocks: the workers measure one while this thread reads the next into the other.
    juce::AudioBuffer<float> blocks[2] = {{result.channels, framesPerBlock}, {result.channels, framesPerBlock}};
    int framesIn[2] = {0, 0};
    juce::int64 position = 0;
    const auto readBlock = [&] (int b)
    {
        framesIn[b] = (int)juce::jmin ((juce::int64)framesPerBlock, length - position);
        if (framesIn[b] > 0)
            reader->read (blocks[b].getArrayOfWritePointers(), result.channels, position, framesIn[b]);
        position += framesIn[b];
    };

    int current = 0;
    const int numberOfWorkers = result.channels;
    ChannelWorkers workers (numberOfWorkers, [&] (int channel)
                            { meter->processChannel (channel, blocks[current].getReadPointer (channel), framesIn[current]); });

    readBlock (current);
    while (framesIn[current] > 0)
    {
        workers.start();
        readBlock (1 - current);
        workers.wait();
        current = 1 - current;
        if (progress && length > 0)
            progress ((double)position / (double)length);
    }

    for (int c = 0; c < result.channels; ++c)
        meter->finishChannel (c);
    result.measures = meter->getMeasures();
    return result;
}
