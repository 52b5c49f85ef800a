#pragma once

#include "plugin/OrvaneAudioProcessor.h"

namespace orvane
{

/** What the tests read of a processor beyond what its host and its editor see: the meter state it
    writes, the last chunk's raw measurements, the output gain target and the input's silencing. The
    processor names this struct its friend; nothing outside the tests uses it. */
struct OrvaneAudioProcessorTestAccess
{
    using Processor = OrvaneAudioProcessor;

    /** The meter state the audio thread writes, or null while the processor is not prepared. */
    static std::shared_ptr<LevelBallistics> getLevels (const Processor& p) { return p.getLevels(); }
    /** Hands an averaging algorithm to the meters; the algorithm then in force. */
    static int changeMeterAlgorithm (Processor& p, int algorithm) { return p.changeMeterAlgorithm (algorithm); }
    /** The non-finite input warning, as the message thread gives it. */
    static void reportNonFiniteInput (Processor& p) { p.reportNonFiniteInput(); }

    /** The analyser of the chunks, with the last published chunk's raw measurements. */
    static const ChunkAnalyser& getChunkAnalyser (const Processor& p) { return p.chunkAnalyser; }
    /** Per channel, the last chunk's sample peak, plain RMS (linear), average level (dB), true peak
        (linear) and overflows. */
    static const juce::Array<float>& getPeakLevels (const Processor& p) { return p.chunkAnalyser.getPeakLevels(); }
    static const juce::Array<float>& getRmsLevels (const Processor& p) { return p.chunkAnalyser.getRmsLevels(); }
    static const juce::Array<float>& getAverageLevels (const Processor& p) { return p.chunkAnalyser.getAverageLevels(); }
    static const juce::Array<float>& getTruePeakLevels (const Processor& p) { return p.chunkAnalyser.getTruePeakLevels(); }
    static const juce::Array<int>& getOverflowCounts (const Processor& p) { return p.chunkAnalyser.getOverflowCounts(); }
    /** The last stereo chunk's phase correlation and stereo meter value, before smoothing. */
    static float getChunkPhaseCorrelation (const Processor& p) { return p.chunkAnalyser.getChunkPhaseCorrelation(); }
    static float getChunkStereoMeterValue (const Processor& p) { return p.chunkAnalyser.getChunkStereoMeterValue(); }

    /** Duration of one chunk in seconds (0 before the first chunk). */
    static float getTimePassed (const Processor& p) { return p.timePassed.load (std::memory_order_relaxed); }
    /** Whether the main input had exactly two channels at the last prepare. */
    static bool isStereoInput (const Processor& p) { return p.isStereo.load (std::memory_order_relaxed); }
    /** The output gain the ramp heads for, in dB: 0, -20 (dim) or -60 (mute). */
    static double getOutputGainTargetDb (const Processor& p) { return p.outputStage.getGainTargetDb(); }
    /** Whether the input is being silenced (the validation dialog is open). */
    static bool isInputSilenced (const Processor& p) { return p.validation.isInputSilenced(); }
};
} // namespace orvane
