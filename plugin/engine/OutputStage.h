#pragma once

#include "quarn/dsp/Dither.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace orvane
{

/** The options on the audio path: the mono mix or channel flip of a stereo input before it is
    measured, and the dim and mute gain on the delayed output, ramped in dB and dithered to 24 bits.

    Threads: prepareGain and prepareDither on the configuring thread; setGainTarget and
    getGainTargetDb on any thread; applyAudioOptions and applyOutputGain on the audio thread. */
class OutputStage
{
public:
    /** Gain ramp speed of dim, mute and their release, in dB per second. */
    static constexpr double gainRampDbPerSecond = 60.0;
    /** Output gain while "Dim output" is on, in dB. */
    static constexpr double dimGainDb = -20.0;
    /** Output gain while "Mute output" is on, in dB; at or below it the output is exactly 0. */
    static constexpr double muteGainDb = -60.0;

    //==============================================================================
    /** The gain the ramp heads for from the two options, in dB: mute wins over dim. Any thread. */
    void setGainTarget (bool dimOn, bool muteOn) noexcept;
    /** The output gain the ramp heads for, in dB: 0, -20 (dim) or -60 (mute). Any thread. */
    double getGainTargetDb() const noexcept { return gainTargetDb.load (std::memory_order_relaxed); }

    /** Re-aligns the ramp with its target for the rate in Hz. Configuring thread. */
    void prepareGain (double sampleRate) noexcept;
    /** Initialises the dither for the given number of channels. Configuring thread. */
    void prepareDither (int numberOfChannels);

    //==============================================================================
    /** On a stereo input of at least two channels: the dithered mono mix of channels 0 and 1 into
        both when mono is on, else their swap when flip is on. Audio thread. */
    void applyAudioOptions (juce::AudioBuffer<float>& buffer, bool isStereo, bool mono, bool flip) noexcept;
    /** The ramped, dithered dim and mute gain on the first numberOfChannels channels of the buffer;
        untouched while the gain is 0 dB. Audio thread. */
    void applyOutputGain (juce::AudioBuffer<float>& buffer, int numberOfChannels) noexcept;

private:
    std::atomic<double> gainTargetDb{0.0};
    double gainCurrentDb = 0.0;
    double gainFactor = 1.0;
    double gainStepDb = 0.0;
    quarn::dsp::Dither dither;
};
} // namespace orvane
