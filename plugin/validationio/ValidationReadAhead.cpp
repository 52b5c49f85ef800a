#include "plugin/validationio/ValidationReadAhead.h"

namespace orvane
{

namespace
{
// Frames decoded at a time: small enough to keep the FIFO topped up, large enough that a piece
// costs little more than its decoding.
constexpr int pieceInFrames = 8192;
// How often the reading thread looks for room in the FIFO when nobody wakes it (in a host nobody
// does: the audio thread makes no system call). The FIFO holds seconds, so 20 ms is ample.
constexpr int pollMilliseconds = 20;
constexpr int waitMilliseconds = 5;
} // namespace

ValidationReadAhead::ValidationReadAhead (std::unique_ptr<juce::AudioFormatReader> readerToUse, juce::int64 lengthInSamples,
                                          int numberOfChannels, int capacityInFrames, bool waitForReader) :
    reader (std::move (readerToUse)),
    length (juce::jmax ((juce::int64)0, lengthInSamples)),
    storage (juce::jmax (1, numberOfChannels), juce::jmax (2, capacityInFrames) + 1),
    fifo (juce::jmax (2, capacityInFrames) + 1),
    waitsForReader (waitForReader)
{
    storage.clear();
    for (int c = 0; c < storage.getNumChannels(); ++c)
        storageChannels.push_back (storage.getWritePointer (c));
    if (reader == nullptr || !readWhatFits())
    {
        endRead = true;
        return;
    }
    thread = std::thread ([this]
                          { run(); });
}

ValidationReadAhead::~ValidationReadAhead()
{
    stopRequested = true;
    readerWakeUp.signal();
    if (thread.joinable())
        thread.join();
}

bool ValidationReadAhead::readWhatFits()
{
    while (readPosition < length)
    {
        const auto wanted = (int)juce::jmin ((juce::int64)juce::jmin (pieceInFrames, fifo.getFreeSpace()), length - readPosition);
        if (wanted <= 0)
            return true;

        // A failed read leaves the piece undecoded (the framework converts its samples only after
        // a successful read): the piece is not handed to the FIFO, and the reading ends.
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        fifo.prepareToWrite (wanted, start1, size1, start2, size2);
        bool read = size1 <= 0 || reader->read (&storage, start1, size1, readPosition, true, true);
        read = read && (size2 <= 0 || reader->read (&storage, start2, size2, readPosition + size1, true, true));
        if (!read)
        {
            readFailed = true;
            return false;
        }
        fifo.finishedWrite (size1 + size2);
        readPosition += wanted;
    }
    return false;
}

void ValidationReadAhead::run()
{
    while (!stopRequested)
    {
        const bool more = readWhatFits();
        if (waitsForReader)
            framesRead.signal();
        if (!more)
            break;
        readerWakeUp.wait (waitsForReader ? waitMilliseconds : pollMilliseconds);
    }
    endRead = true;
    if (waitsForReader)
        framesRead.signal();
}

int ValidationReadAhead::pop (juce::AudioBuffer<float>& buffer, int startSample, int numberOfFrames) noexcept
{
    numberOfFrames = juce::jmax (0, juce::jmin (numberOfFrames, buffer.getNumSamples() - startSample));
    int copied = 0;

    while (copied < numberOfFrames)
    {
        const int ready = fifo.getNumReady();
        if (ready == 0)
        {
            // Only a run without a host waits; the end flag is read before the FIFO is looked at
            // again, so frames written just before the end are never missed.
            if (!waitsForReader || endRead.load())
                if (fifo.getNumReady() == 0)
                    break;
            if (waitsForReader)
            {
                readerWakeUp.signal();
                framesRead.wait (waitMilliseconds);
            }
            continue;
        }

        const auto scope = fifo.read (juce::jmin (ready, numberOfFrames - copied));
        // The storage is reached through its channel pointers only: the reading thread writes the
        // buffer object's own fields while it reads into it.
        const int channels = juce::jmin (buffer.getNumChannels(), (int)storageChannels.size());
        for (int c = 0; c < channels; ++c)
        {
            float* destination = buffer.getWritePointer (c, startSample + copied);
            if (scope.blockSize1 > 0)
                juce::FloatVectorOperations::copy (destination, storageChannels[(size_t)c] + scope.startIndex1, scope.blockSize1);
            if (scope.blockSize2 > 0)
                juce::FloatVectorOperations::copy (destination + scope.blockSize1, storageChannels[(size_t)c] + scope.startIndex2, scope.blockSize2);
        }
        copied += scope.blockSize1 + scope.blockSize2;
    }

    if (waitsForReader && copied > 0)
        readerWakeUp.signal();
    return copied;
}
} // namespace orvane
