/*
 * Applies the mono mix or channel flip to a stereo input, and ramps the dim and mute gain on the
 * output. The gain target is an atomic that applyOutputGain reads once per block; the ramp's
 * level, factor and step carry over from block to block. Both prepare methods come before audio,
 * since they set the step and the dither.
 */
#include "plugin/engine/OutputStage.h"

#include <cmath>

namespace orvane
{

void OutputStage::setGainTarget (bool dimOn, bool muteOn) noexcept
{
    double target = 0.0;

    if (muteOn)
        target = muteGainDb;
    else if (dimOn)
        target = dimGainDb;

    // Stored once, after the choice, so the audio thread cannot pick up a passing 0 dB on the way
    // to dim or mute.
    gainTargetDb = target;
}

void OutputStage::prepareGain (double sampleRate) noexcept
{
    // Just above the target, so that the first sample settles on the target at once.
    gainCurrentDb = getGainTargetDb() + 1.0e-12;
    // At 48000 Hz this is 0.00125 dB per sample, so dim takes 16000 samples, a third of a second.
    gainStepDb = gainRampDbPerSecond / sampleRate;
}

void OutputStage::prepareDither (int numberOfChannels)
{
    dither.initialise (numberOfChannels, 24, 0.5);
}

//==============================================================================
void OutputStage::applyAudioOptions (juce::AudioBuffer<float>& buffer, bool isStereo, bool mono, bool flip) noexcept
{
    if (!isStereo || buffer.getNumChannels() < 2)
        return;

    const int numberOfSamples = buffer.getNumSamples();

    if (mono)
    {
        float* left = buffer.getWritePointer (0);
        float* right = buffer.getWritePointer (1);

        for (int i = 0; i < numberOfSamples; ++i)
        {
            const double mix = ((double)left[i] + (double)right[i]) * 0.5;
            // One dithered value goes to both channels, which keeps them identical.
            left[i] = right[i] = dither.dither (0, mix);
        }
    }
    else if (flip)
    {
        float* left = buffer.getWritePointer (0);
        float* right = buffer.getWritePointer (1);

        for (int i = 0; i < numberOfSamples; ++i)
            std::swap (left[i], right[i]);
    }
}

void OutputStage::applyOutputGain (juce::AudioBuffer<float>& buffer, int numberOfChannels) noexcept
{
    const double target = getGainTargetDb();

    // At the target with a factor of exactly 1 the output is not touched.
    if (target == gainCurrentDb && gainFactor == 1.0)
        return;

    const int numberOfSamples = buffer.getNumSamples();
    numberOfChannels = juce::jmin (numberOfChannels, buffer.getNumChannels(), juce::jmax (0, dither.getNumberOfChannels()));
    double current = gainCurrentDb;
    double factor = gainFactor;

    for (int i = 0; i < numberOfSamples; ++i)
    {
        bool untouched = false;

        if (target > current)
        {
            // The clamp stops the ramp exactly on the target, which the equality test at the top
            // relies on.
            current = juce::jmin (current + gainStepDb, target);

            if (current < 0.0)
                factor = std::pow (10.0, current / 20.0);
            else
            {
                factor = 1.0;
                untouched = true;
            }
        }
        else if (target < current)
        {
            current = juce::jmax (current - gainStepDb, target);
            // Dim gives 0.1 at -20 dB; at -60 dB the factor is 0 instead of 0.001.
            factor = current > muteGainDb ? std::pow (10.0, current / 20.0) : 0.0;
        }

        // Once the target is reached neither branch runs, and the factor kept from the ramp still
        // applies.
        if (!untouched && factor != 1.0)
            for (int channel = 0; channel < numberOfChannels; ++channel)
            {
                float* samples = buffer.getWritePointer (channel);
                samples[i] = dither.dither (channel, (double)samples[i] * factor);
            }
    }

    gainCurrentDb = current;
    gainFactor = factor;
}
} // namespace orvane
