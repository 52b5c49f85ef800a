/*
 * Feeds a RingBuffer with numbered samples and checks which ones reach the chunk callback and
 * which come back on reading. Input counts up across blocks, so a value alone tells its channel
 * and position, and 0 can only be silence. RecordingCallback keeps a copy of each chunk that
 * addSamples completes, and may change it for later reads. Reading with the update flag on follows
 * the input at a fixed delay, so a block is added before it is read; with the flag off a read
 * gives the newest samples and moves nothing.
 */
#include <gtest/gtest.h>
#include "quarn/audio/RingBuffer.h"

using quarn::audio::RingBuffer;

namespace
{
// Sample i of channel c of the generated input: distinct, exact in float, never 0.
float inputSample (int channel, int index)
{
    // Channel 1, index 23 gives 100024. Values stay distinct while the index is below 100000, and
    // the 0.5 the callback may add is exact too as long as they are below 2^23.
    return (float)(channel * 100000 + index + 1);
}

juce::AudioBuffer<float> makeInput (int channels, int first, int count)
{
    juce::AudioBuffer<float> buffer (channels, count);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < count; ++i)
            buffer.setSample (c, i, inputSample (c, first + i));
    return buffer;
}

// Records every chunk; optionally adds 0.5 to each sample and asks for it to be stored back.
struct RecordingCallback : quarn::audio::RingBufferProcessor<float>
{
    bool processBufferChunk (juce::AudioBuffer<float>& chunk) noexcept override
    {
        // Copied before any change, so chunks holds the samples as the ring buffer handed them
        // over.
        chunks.emplace_back (chunk);
        samplesUntilChunkAtCall.push_back (ring != nullptr ? ring->getSamplesUntilChunk() : -1);
        // false tells the ring buffer to keep what it stored; only true makes the changes below
        // appear in later reads.
        if (!changeChunk)
            return false;
        for (int c = 0; c < chunk.getNumChannels(); ++c)
            for (int i = 0; i < chunk.getNumSamples(); ++i)
                chunk.setSample (c, i, chunk.getSample (c, i) + 0.5f);
        return true;
    }

    std::vector<juce::AudioBuffer<float>> chunks;
    std::vector<int> samplesUntilChunkAtCall;
    RingBuffer<float>* ring = nullptr;
    bool changeChunk = false;
};

// ASSERT_EQ leaves only this function, so a mismatch ends the comparison but the calling test runs
// on.
void expectChunkHoldsInput (const juce::AudioBuffer<float>& chunk, int firstInputIndex)
{
    for (int c = 0; c < chunk.getNumChannels(); ++c)
        for (int i = 0; i < chunk.getNumSamples(); ++i)
            ASSERT_EQ (chunk.getSample (c, i), inputSample (c, firstInputIndex + i)) << "channel " << c << " sample " << i;
}
} // namespace

TEST (RingBuffer, ChunkCompletedInsideTheSecondCall)
{
    // The last argument is the chunk length, the one before it the delay of updating reads.
    RingBuffer<float> ring (2, 1024, 1024, 1024);
    RecordingCallback callback;
    ring.setCallback (&callback);

    ring.addSamples (makeInput (2, 0, 1000), 0, 1000, true);
    EXPECT_TRUE (callback.chunks.empty());
    ring.addSamples (makeInput (2, 1000, 100), 0, 100, true);

    ASSERT_EQ (callback.chunks.size(), 1u);
    expectChunkHoldsInput (callback.chunks[0], 0);
    // 1000 + 100 samples less the chunk of 1024 leave 76 in the next one, so 948 are still to
    // come.
    EXPECT_EQ (ring.getSamplesUntilChunk(), 1024 - 76);
}

TEST (RingBuffer, OneCallCrossingTwoBoundariesFiresTwice)
{
    RingBuffer<float> ring (2, 2560, 1024, 1024);
    RecordingCallback callback;
    ring.setCallback (&callback);

    ring.addSamples (makeInput (2, 0, 2560), 0, 2560, true);

    ASSERT_EQ (callback.chunks.size(), 2u);
    expectChunkHoldsInput (callback.chunks[0], 0);
    expectChunkHoldsInput (callback.chunks[1], 1024);
    // 2560 - 2 * 1024 = 512 samples are in the third chunk, and as many are missing.
    EXPECT_EQ (ring.getSamplesUntilChunk(), 512);
}

TEST (RingBuffer, SourceStartSampleSelectsTheSamples)
{
    RingBuffer<float> ring (1, 1024, 1024, 1024);
    RecordingCallback callback;
    ring.setCallback (&callback);

    auto input = makeInput (1, 0, 1500);
    ring.addSamples (input, 300, 1024, true);

    ASSERT_EQ (callback.chunks.size(), 1u);
    expectChunkHoldsInput (callback.chunks[0], 300);
}

class RingBufferDelay : public ::testing::TestWithParam<int>
{
};

TEST_P (RingBufferDelay, ReadBackIsTheInputDelayedByThePreDelay)
{
    const int blockSize = GetParam();
    constexpr int delay = 1024, channels = 2, total = 6000;
    // The second argument has to cover the largest call: a block of 4096 is longer than the delay
    // of 1024.
    RingBuffer<float> ring (channels, juce::jmax (blockSize, delay), delay, delay);
    RecordingCallback callback;
    ring.setCallback (&callback);

    // 6000 samples are 5 chunks of 1024 and 880 over. If clear() kept those 880, the second pass
    // would complete 6 chunks instead of 5.
    for (int pass = 0; pass < 2; ++pass) // the second pass starts after clear()
    {
        callback.chunks.clear();
        for (int start = 0; start < total; start += blockSize)
        {
            const int count = juce::jmin (blockSize, total - start);
            auto block = makeInput (channels, start, count);
            // Added before it is read: the block is then free to take the output, and input sample
            // 0 comes out at index 1024 even when that index lies in the same block.
            ring.addSamples (block, 0, count, true);
            ring.readSamples (block, 0, count, true);

            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < count; ++i)
                {
                    const int index = start + i;
                    const float expected = index < delay ? 0.0f : inputSample (c, index - delay);
                    ASSERT_EQ (block.getSample (c, i), expected) << "block " << blockSize << " channel " << c << " sample " << index;
                }
        }
        EXPECT_EQ ((int)callback.chunks.size(), total / delay);
        ring.clear();
    }
}

// 1023 and 1025 lie on either side of the chunk length, 1 completes a chunk with a single sample,
// and 4096 completes several in one call. Test names may hold only letters, digits and
// underscores, hence Block1023.
INSTANTIATE_TEST_SUITE_P (BlockSizes, RingBufferDelay, ::testing::Values (1, 7, 64, 256, 1000, 1023, 1024, 1025, 4096),
                          [] (const auto& info)
                          { return "Block" + std::to_string (info.param); });

TEST (RingBuffer, ChunkReturnedFalseLeavesTheStoredSamples)
{
    RingBuffer<float> ring (1, 1024, 1024, 1024);
    RecordingCallback callback;
    ring.setCallback (&callback);

    auto block = makeInput (1, 0, 1024);
    ring.addSamples (block, 0, 1024, true);
    // Twice the delay: the first 1024 samples are the silence before the input, the rest the
    // stored chunk.
    juce::AudioBuffer<float> delayed (1, 2048);
    ring.readSamples (delayed, 0, 2048, true);

    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ (delayed.getSample (0, 1024 + i), inputSample (0, i));
}

TEST (RingBuffer, ChangedChunkReturnedTrueAppearsInLaterReads)
{
    RingBuffer<float> ring (2, 1024, 1024, 1024);
    RecordingCallback callback;
    // Set before addSamples, since the callback runs inside that call.
    callback.changeChunk = true;
    ring.setCallback (&callback);

    auto block = makeInput (2, 0, 1024);
    ring.addSamples (block, 0, 1024, true);
    juce::AudioBuffer<float> delayed (2, 2048);
    ring.readSamples (delayed, 0, 2048, true);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1024; ++i)
        {
            ASSERT_EQ (delayed.getSample (c, i), 0.0f);
            ASSERT_EQ (delayed.getSample (c, 1024 + i), inputSample (c, i) + 0.5f);
        }
}

TEST (RingBuffer, ReadWithoutUpdateGivesTheNewestSamples)
{
    RingBuffer<float> ring (1, 1024, 1024, 1024);
    ring.addSamples (makeInput (1, 0, 700), 0, 700, true);
    juce::AudioBuffer<float> some (1, 300);
    ring.readSamples (some, 0, 300, true); // moves the read position only

    juce::AudioBuffer<float> newest (1, 100);
    // Marks the buffer as silent. The read has to take the mark away, or JUCE would go on treating
    // the new samples as cleared.
    newest.clear();
    ring.readSamples (newest, 0, 100, false);
    EXPECT_FALSE (newest.hasBeenCleared());
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (newest.getSample (0, i), inputSample (0, 600 + i));

    // Nothing moved: the next delayed read continues where the first one stopped.
    juce::AudioBuffer<float> rest (1, 1424);
    // 300 of the 1024 samples of delay were read above, which leaves 724 of silence before the 700
    // of input: 1424 in all.
    ring.readSamples (rest, 0, 1424, true);
    for (int i = 0; i < 724; ++i)
        ASSERT_EQ (rest.getSample (0, i), 0.0f);
    for (int i = 0; i < 700; ++i)
        ASSERT_EQ (rest.getSample (0, 724 + i), inputSample (0, i));
}

TEST (RingBuffer, SourceMarkedClearOrMissingChannelsAreStoredAsSilence)
{
    RingBuffer<float> ring (2, 1024, 0, 1024);
    RecordingCallback callback;
    ring.setCallback (&callback);

    ring.addSamples (makeInput (2, 0, 1024), 0, 1024, true); // fills both channels with data once
    juce::AudioBuffer<float> cleared (2, 512);
    cleared.clear();
    ring.addSamples (cleared, 0, 512, true);
    ring.addSamples (makeInput (1, 0, 512), 0, 512, true); // one channel only

    // The second chunk is two halves: 512 samples from the buffer marked clear, then 512 with one
    // channel. Because the first chunk filled the storage, old data left in place would show here
    // as values other than 0.
    ASSERT_EQ (callback.chunks.size(), 2u);
    const auto& chunk = callback.chunks[1];
    for (int i = 0; i < 512; ++i)
    {
        ASSERT_EQ (chunk.getSample (0, i), 0.0f);
        ASSERT_EQ (chunk.getSample (1, i), 0.0f);
        ASSERT_EQ (chunk.getSample (0, 512 + i), inputSample (0, i));
        ASSERT_EQ (chunk.getSample (1, 512 + i), 0.0f);
    }
}

// Callers that break the limits get wrong audio, but nothing is read or written outside the
// storage or the caller's buffers (the sanitizer build checks the memory), and chunks keep coming.
TEST (RingBuffer, CallsBeyondTheLimitsStayInsideTheBuffers)
{
    RingBuffer<float> ring (2, 256, 128, 64);
    RecordingCallback callback;
    ring.setCallback (&callback);

    auto big = makeInput (2, 0, 5000);
    ring.addSamples (big, 0, 5000, true); // far more than the storage holds
    // 78 whole chunks: 78 * 64 = 4992, so the last one starts at input 4928 and 8 samples are left
    // waiting.
    EXPECT_EQ (callback.chunks.size(), 5000u / 64u);
    expectChunkHoldsInput (callback.chunks.back(), 4992 - 64);

    ring.addSamples (big, 0, 5000, false); // overwrite more than the storage holds
    ring.readSamples (big, 0, 5000, true); // read more than the storage holds
    ring.readSamples (big, 0, 5000, false);
    // Only 10 of the 100 samples asked for exist from 4990 on.
    ring.addSamples (big, 4990, 100, true); // source range past its end
    ring.readSamples (big, -20, 100, true); // negative start
    ring.addSamples (big, 6000, 10, true);  // start past the end

    juce::AudioBuffer<float> oneChannel (1, 64);
    ring.readSamples (oneChannel, 0, 64, true); // fewer channels than the ring buffer
    SUCCEED();
}

TEST (RingBuffer, DegenerateSizesDoNotBreakIt)
{
    RingBuffer<float> ring (1, 0, 0, 0);
    RecordingCallback callback;
    ring.setCallback (&callback);
    auto input = makeInput (1, 0, 10);
    ring.addSamples (input, 0, 10, true);
    ring.readSamples (input, 0, 10, true);
    // A chunk length of 0 is taken as 1, so each of the 10 samples completes a chunk.
    EXPECT_EQ (ring.getChunkSize(), 1);
    EXPECT_EQ (callback.chunks.size(), 10u);
}
