#pragma once

#include "quarn/audio/RingBufferProcessor.h"

namespace quarn::audio
{

/** A multi-channel circular sample store that cuts blocks of any size into fixed chunks and reads
    them back with a fixed delay.

    Blocks are appended with addSamples; every completed chunk is handed to the callback, inside that
    call. readSamples returns the samples preDelay samples after they went in, as long as the caller
    reads back as many samples as it adds.

    All memory, including the chunk buffer handed to the callback, is allocated by the constructor:
    addSamples, readSamples and clear allocate nothing. A caller that asks for more samples than the
    buffers hold never makes it read or write outside its storage or the caller's buffers: counts are
    limited to what the given buffer holds and copies wrap around the storage as often as needed.

    Threads: constructor, setCallback and clear on the configuring thread; addSamples and readSamples
    on the audio thread. Nothing is locked. */
template <typename T>
class RingBuffer
{
public:
    /** Allocates numberOfChannels x (bufferLength + preDelay) samples and clears them; all counts in samples. */
    RingBuffer (int numberOfChannels, int bufferLength, int preDelay, int chunkSize);

    /** Sets the receiver of completed chunks (not owned; may be null). Configuring thread. */
    void setCallback (RingBufferProcessor<T>* processor) noexcept;

    /** Zeroes all samples and puts the write position preDelay samples ahead of the read position.
        The first chunk is then complete after chunkSize - chunkPhase samples (it holds the last
        chunkPhase samples of the silence before them), every later one chunkSize samples after the
        one before. */
    void clear() noexcept;

    /** Sets the chunk phase (taken modulo chunkSize) that the next clear applies: instances with
        different phases complete their chunks on different blocks. The delay does not depend on it.
        Configuring thread. */
    void setChunkPhase (int phase) noexcept;
    /** The chunk phase the last clear applied, or the next one will. */
    int getChunkPhase() const noexcept { return chunkPhase; }

    //==============================================================================
    /** Appends (updatePosition true) or overwrites the newest samples (false) from channel c of the
        source to channel c of the buffer. Appending fires the callback once per completed chunk. Audio thread. */
    void addSamples (const juce::AudioBuffer<T>& source, int sourceStartSample, int numberOfSamples, bool updatePosition) noexcept;

    /** Reads from the read position and advances it (updatePosition true), or copies the newest
        samples without moving anything (false); marks the destination as not clear. Audio thread. */
    void readSamples (juce::AudioBuffer<T>& destination, int destinationStartSample, int numberOfSamples, bool updatePosition) noexcept;

    //==============================================================================
    /** Number of channels, fixed at construction. */
    int getNumberOfChannels() const noexcept { return numberOfChannels; }
    /** Samples per channel held: bufferLength + preDelay. */
    int getTotalLength() const noexcept { return totalLength; }
    /** Samples per chunk handed to the callback. */
    int getChunkSize() const noexcept { return chunkSize; }
    /** Samples still to be added before the next chunk is complete. */
    int getSamplesUntilChunk() const noexcept { return samplesUntilChunk; }

private:
    int wrap (int position) const noexcept;
    void copyIn (const T* source, int channel, int startPosition, int numberOfSamples) noexcept;
    void copyOut (T* destination, int channel, int startPosition, int numberOfSamples) const noexcept;
    void writeNewest (const juce::AudioBuffer<T>& source, int sourceStartSample, int numberOfSamples) noexcept;
    void append (const juce::AudioBuffer<T>& source, int sourceStartSample, int numberOfSamples) noexcept;

    RingBufferProcessor<T>* callback = nullptr;
    int totalLength = 0;
    int preDelay = 0;
    int readPosition = 0;
    int writePosition = 0;
    int readToEnd = 0;
    int writeToEnd = 0;
    juce::Array<int> channelStart;
    juce::HeapBlock<T> storage;
    int numberOfChannels = 0;
    int chunkSize = 0;
    int samplesUntilChunk = 0;
    int chunkPhase = 0;
    juce::AudioBuffer<T> chunkBuffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RingBuffer)
};

} // namespace quarn::audio
