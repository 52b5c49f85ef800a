#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace orvane
{

/** Reads a validation file ahead of the audio thread into a lock-free FIFO.

    A reading thread decodes the file in pieces and keeps the FIFO as full as it can; the audio thread
    takes frames out with pop and never waits, unless the read-ahead was made to wait (a run without
    a host, where the file must play whole however fast the blocks come). Before the constructor
    returns the FIFO has been filled once on the calling thread, so a run never starts short of data.

    Threads: construction and destruction on the message thread (the destructor stops and joins the
    reading thread); pop on the audio thread only. */
class ValidationReadAhead
{
public:
    /** Takes the reader over and reads lengthInSamples frames of it into numberOfChannels channels,
        holding at most capacityInFrames frames ahead; the framework's reader spreads the file's
        channels over those channels. waitForReader makes pop wait for the frames it is asked for. */
    ValidationReadAhead (std::unique_ptr<juce::AudioFormatReader> reader, juce::int64 lengthInSamples,
                         int numberOfChannels, int capacityInFrames, bool waitForReader);
    /** Stops the reading thread and waits for it (message thread). */
    ~ValidationReadAhead();

    //==============================================================================
    /** Copies up to numberOfFrames of the next frames into the buffer from startSample on, channel
        c into channel c; returns the frames copied. Fewer than asked means that the file has ended or
        that the reading thread has fallen behind. Audio thread. */
    int pop (juce::AudioBuffer<float>& buffer, int startSample, int numberOfFrames) noexcept;

    /** True once a read of the file has failed (a frame that cannot be decoded): the piece that
        failed and everything after it are not read, every piece before it has been handed to the
        FIFO. Any thread. */
    bool hasFailed() const noexcept { return readFailed.load(); }

private:
    /** Reads as much as fits into the FIFO; false when the end of the file has been read or a read
        has failed. */
    bool readWhatFits();
    void run();

    std::unique_ptr<juce::AudioFormatReader> reader;
    const juce::int64 length;
    juce::int64 readPosition = 0; // the reading thread's only
    juce::AudioBuffer<float> storage;
    std::vector<const float*> storageChannels;
    juce::AbstractFifo fifo;
    const bool waitsForReader;

    std::atomic<bool> endRead{false};
    std::atomic<bool> readFailed{false};
    std::atomic<bool> stopRequested{false};
    juce::WaitableEvent readerWakeUp, framesRead;
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (ValidationReadAhead)
};
} // namespace orvane
