#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace quarn::audio
{

/** Receiver of the completed chunks of a RingBuffer. Called on the audio thread, from inside
    RingBuffer::addSamples. */
template <typename T>
class RingBufferProcessor
{
public:
    virtual ~RingBufferProcessor() = default;

    /** Handles one completed chunk (channels x chunk size, oldest sample first); may change its samples.
        Returns true to have the ring buffer store the changed chunk back in its place. Audio thread. */
    virtual bool processBufferChunk (juce::AudioBuffer<T>& chunk) noexcept = 0;
};

} // namespace quarn::audio
