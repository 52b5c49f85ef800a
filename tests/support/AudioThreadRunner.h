#pragma once

#include "support/AudioThreadProbe.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

/** Plays a prepared processor on a thread of its own, marked as the audio thread for the probe, while
    the calling thread (the message thread) does whatever a scenario needs: opening editors, restoring
    state, pressing buttons. Blocks go on until that work has returned and at least minimumBlocks
    have been processed; then the audio thread stops and the runner hands back what it did.

    Everything the audio thread runs is counted: beforeBlock (host automation, a play head that
    starts) and processBlock. The input of each block is written by the runner itself (full-scale
    noise of a fixed generator) without allocating. */
class AudioThreadRunner
{
public:
    struct Options
    {
        /** Samples per block, at most the size the processor was prepared for. */
        int blockSize = 512;
        /** Blocks processed at least, however quickly the message thread's work ends. */
        int minimumBlocks = 64;
        /** Runs on the audio thread before each block, with the block's number. */
        std::function<void (int block)> beforeBlock;
        /** Blocks played on the audio thread before the probe starts counting (not part of
            minimumBlocks): the first process calls of a host that sizes its own per-bus lists on
            them, as JUCE's VST3 hosting does, which are the host's allocations, not the plug-in's. */
        int uncountedFirstBlocks = 0;
    };

    /** What the audio thread did, and how many blocks it processed while counted. */
    struct Result
    {
        AudioThreadProbe::Activity activity;
        int blocks = 0;
    };

    /** Runs the audio thread while messageThreadWork runs on the calling thread, then stops it. */
    static Result run (juce::AudioProcessor& processor, const Options& options,
                       const std::function<void()>& messageThreadWork);

    /** Dispatches the message thread's queue for about the given time. */
    static void deliverMessages (int milliseconds = 5);
};
