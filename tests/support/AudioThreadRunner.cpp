/*
 * Runs processBlock in a loop on a second thread while the caller's work runs on the calling
 * thread. Two atomics link them: blocksDone holds the work back until one counted block has
 * finished, and workDone lets the loop end.
 */
#include "support/AudioThreadRunner.h"

#include <atomic>
#include <optional>
#include <thread>

AudioThreadRunner::Result AudioThreadRunner::run (juce::AudioProcessor& processor, const Options& options,
                                                  const std::function<void()>& messageThreadWork)
{
    const int channels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    // Allocated before the thread starts, so that the probe does not count it.
    juce::AudioBuffer<float> block (channels, options.blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (64);

    std::atomic<bool> workDone{false};
    std::atomic<int> blocksDone{0};
    Result result;

    std::thread audioThread ([&]
                             {
        // Built and read inside the thread, since a Scope reports on its own thread. The work
        // waits for a counted block, so it is engaged by the time the loop ends.
        std::optional<AudioThreadProbe::Scope> scope;
        juce::uint32 noise = 0x12345678u;
        const int uncounted = juce::jmax (0, options.uncountedFirstBlocks);

        for (int number = 0; ! workDone.load() || number < uncounted + options.minimumBlocks; ++number)
        {
            if (number == uncounted)
                scope.emplace();
            for (int c = 0; c < channels; ++c)
            {
                auto* samples = block.getWritePointer (c);
                for (int i = 0; i < options.blockSize; ++i)
                {
                    noise = noise * 1664525u + 1013904223u;
                    // The top 24 bits fit a float exactly: 0 gives -1, 8388608 gives 0, and the
                    // maximum stays just below 1.
                    samples[i] = (float) (noise >> 8) / 8388608.0f - 1.0f;
                }
            }

            if (options.beforeBlock)
                options.beforeBlock (number);
            processor.processBlock (block, midi);
            blocksDone.store (number + 1);
        }

        result.activity = scope->getActivity(); });

    // The work starts once the audio thread is running and counted.
    while (blocksDone.load() <= juce::jmax (0, options.uncountedFirstBlocks))
        std::this_thread::yield();

    messageThreadWork();
    workDone = true;
    // After the join, result.activity can be read without a lock.
    audioThread.join();
    result.blocks = blocksDone.load() - juce::jmax (0, options.uncountedFirstBlocks);
    return result;
}

void AudioThreadRunner::deliverMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
