/*
 * Keeps the newest samples of each channel in its own stretch of one allocation and hands them on
 * in fixed-size chunks. Appending stops at each chunk boundary, lets the callback work on a copy
 * of the finished chunk and, if asked, writes that copy back over the same positions. Reading
 * advances a separate position, so the gap that clear sets between the two is the delay. A new
 * chunk phase takes effect only at the next clear.
 */
#include "quarn/audio/RingBuffer.h"

namespace quarn::audio
{

template <typename T>
RingBuffer<T>::RingBuffer (int numberOfChannelsToUse, int bufferLength, int preDelayToUse, int chunkSizeToUse) :
    preDelay (juce::jmax (0, preDelayToUse)),
    numberOfChannels (juce::jmax (0, numberOfChannelsToUse)),
    chunkSize (juce::jmax (1, chunkSizeToUse))
{
    // A chunk is read back from the storage, so the storage holds at least one chunk.
    totalLength = juce::jmax (juce::jmax (0, bufferLength) + preDelay, chunkSize);

    // One zeroed block holds the channels one after another: with totalLength 8, channel 2 starts
    // at index 16.
    storage.allocate ((size_t)numberOfChannels * (size_t)totalLength, true);
    for (int channel = 0; channel < numberOfChannels; ++channel)
        channelStart.add (channel * totalLength);

    chunkBuffer.setSize (numberOfChannels, chunkSize);
    clear();
}

template <typename T>
void RingBuffer<T>::setCallback (RingBufferProcessor<T>* processor) noexcept
{
    callback = processor;
}

template <typename T>
void RingBuffer<T>::clear() noexcept
{
    readPosition = 0;
    readToEnd = totalLength;
    writePosition = wrap (preDelay);
    writeToEnd = totalLength - writePosition;
    // chunkPhase lies between 0 and chunkSize - 1, so this is at least 1, which append needs to
    // make progress. With chunkSize 8 and phase 3 the first chunk is complete after 5 samples.
    samplesUntilChunk = chunkSize - chunkPhase;
    juce::FloatVectorOperations::clear (storage.get(), numberOfChannels * totalLength);
}

template <typename T>
void RingBuffer<T>::setChunkPhase (int phase) noexcept
{
    // Adding chunkSize before the second remainder brings a negative phase into range: -1 with
    // chunkSize 8 gives 7.
    chunkPhase = ((phase % chunkSize) + chunkSize) % chunkSize;
}

//==============================================================================
template <typename T>
void RingBuffer<T>::addSamples (const juce::AudioBuffer<T>& source, int sourceStartSample, int numberOfSamples, bool updatePosition) noexcept
{
    sourceStartSample = juce::jlimit (0, source.getNumSamples(), sourceStartSample);
    // The start is limited first, so the upper limit here cannot be negative.
    numberOfSamples = juce::jlimit (0, source.getNumSamples() - sourceStartSample, numberOfSamples);

    if (updatePosition)
        append (source, sourceStartSample, numberOfSamples);
    else
        writeNewest (source, sourceStartSample, numberOfSamples);
}

template <typename T>
void RingBuffer<T>::readSamples (juce::AudioBuffer<T>& destination, int destinationStartSample, int numberOfSamples, bool updatePosition) noexcept
{
    destinationStartSample = juce::jlimit (0, destination.getNumSamples(), destinationStartSample);
    numberOfSamples = juce::jlimit (0, destination.getNumSamples() - destinationStartSample, numberOfSamples);
    // Destination channels that the buffer lacks keep their contents.
    const int channels = juce::jmin (numberOfChannels, destination.getNumChannels());
    // Without an update the read starts numberOfSamples behind the write position, so it ends with
    // the newest sample stored.
    const int start = updatePosition ? readPosition : wrap (writePosition - numberOfSamples);

    for (int channel = 0; channel < channels; ++channel)
        copyOut (destination.getWritePointer (channel, destinationStartSample), channel, start, numberOfSamples);

    if (updatePosition)
    {
        readPosition = wrap (readPosition + numberOfSamples);
        readToEnd = totalLength - readPosition;
    }
}

//==============================================================================
template <typename T>
void RingBuffer<T>::append (const juce::AudioBuffer<T>& source, int sourceStartSample, int numberOfSamples) noexcept
{
    const int channels = juce::jmin (numberOfChannels, source.getNumChannels());
    const bool sourceIsClear = source.hasBeenCleared();
    int done = 0;

    while (done < numberOfSamples)
    {
        // A copy never crosses a chunk boundary: with chunkSize and samplesUntilChunk both 4, ten
        // samples go in as 4, 4 and 2, leaving 2 until the next chunk.
        const int count = juce::jmin (samplesUntilChunk, numberOfSamples - done);

        // Channels the source lacks, and a source marked clear, are stored as silence.
        for (int channel = 0; channel < numberOfChannels; ++channel)
            copyIn (channel < channels && !sourceIsClear ? source.getReadPointer (channel, sourceStartSample + done) : nullptr,
                    channel, writePosition, count);

        writePosition = wrap (writePosition + count);
        writeToEnd = totalLength - writePosition;
        done += count;
        samplesUntilChunk -= count;

        if (samplesUntilChunk == 0)
        {
            samplesUntilChunk = chunkSize;

            if (callback != nullptr)
            {
                // The write position has already moved past the chunk, so the newest chunkSize
                // samples are exactly that chunk. Storing it back without an update goes through
                // writeNewest, which neither moves the write position nor enters append again.
                readSamples (chunkBuffer, 0, chunkSize, false);
                if (callback->processBufferChunk (chunkBuffer))
                    addSamples (chunkBuffer, 0, chunkSize, false);
            }
        }
    }
}

template <typename T>
void RingBuffer<T>::writeNewest (const juce::AudioBuffer<T>& source, int sourceStartSample, int numberOfSamples) noexcept
{
    // Only the newest totalLength samples fit; older ones would be overwritten at once.
    if (numberOfSamples > totalLength)
    {
        sourceStartSample += numberOfSamples - totalLength;
        numberOfSamples = totalLength;
    }

    const int channels = juce::jmin (numberOfChannels, source.getNumChannels());
    const bool sourceIsClear = source.hasBeenCleared();
    const int start = wrap (writePosition - numberOfSamples);

    for (int channel = 0; channel < numberOfChannels; ++channel)
        copyIn (channel < channels && !sourceIsClear ? source.getReadPointer (channel, sourceStartSample) : nullptr,
                channel, start, numberOfSamples);
}

//==============================================================================
template <typename T>
int RingBuffer<T>::wrap (int position) const noexcept
{
    // The remainder takes the sign of position, so a negative one needs totalLength added: with
    // length 8, -3 becomes 5. The constructor keeps totalLength at 1 or more, so the division is
    // valid.
    const int wrapped = position % totalLength;
    return wrapped < 0 ? wrapped + totalLength : wrapped;
}

template <typename T>
void RingBuffer<T>::copyIn (const T* source, int channel, int startPosition, int numberOfSamples) noexcept
{
    T* const run = storage.get() + channelStart.getUnchecked (channel);
    int position = startPosition;

    // Split at the end of the run; a count beyond totalLength keeps wrapping and leaves the newest samples.
    while (numberOfSamples > 0)
    {
        // The position must lie inside the run, or count would not be positive and the loop would
        // not end. With totalLength 8, five samples from position 6 are stored as 2 at the end and
        // 3 at the start.
        const int count = juce::jmin (numberOfSamples, totalLength - position);

        if (source != nullptr)
        {
            juce::FloatVectorOperations::copy (run + position, source, count);
            source += count;
        }
        else
        {
            juce::FloatVectorOperations::clear (run + position, count);
        }

        numberOfSamples -= count;
        position = 0;
    }
}

template <typename T>
void RingBuffer<T>::copyOut (T* destination, int channel, int startPosition, int numberOfSamples) const noexcept
{
    const T* const run = storage.get() + channelStart.getUnchecked (channel);
    int position = startPosition;

    while (numberOfSamples > 0)
    {
        // A count beyond totalLength repeats the stored samples instead of running past them.
        const int count = juce::jmin (numberOfSamples, totalLength - position);
        juce::FloatVectorOperations::copy (destination, run + position, count);
        destination += count;
        numberOfSamples -= count;
        position = 0;
    }
}

// The member templates are defined in this source file, so other sample types need their own
// instantiation here to link.
template class RingBuffer<float>;

} // namespace quarn::audio
