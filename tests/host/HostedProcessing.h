#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

/** What the VST3 and the LV2 hosting of the tests share. */
namespace HostedProcessing
{
/** Runs input through process in blocks of blockSize (the last one shorter), as a host plays a track,
    with channels channels (those beyond the input's silent); returns the output. */
inline juce::AudioBuffer<float> inBlocks (const juce::AudioBuffer<float>& input, int blockSize, int channels,
                                          const std::function<void (juce::AudioBuffer<float>&)>& process)
{
    juce::AudioBuffer<float> output (channels, input.getNumSamples());
    juce::AudioBuffer<float> block (channels, blockSize);

    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        const int count = juce::jmin (blockSize, input.getNumSamples() - start);
        block.setSize (channels, count, false, false, true);
        for (int c = 0; c < channels; ++c)
        {
            if (c < input.getNumChannels())
                block.copyFrom (c, 0, input, c, start, count);
            else
                block.clear (c, 0, count);
        }

        process (block);

        for (int c = 0; c < channels; ++c)
            output.copyFrom (c, start, block, c, 0, count);
    }
    return output;
}

/** The hosted instance's parameter of that name, or null. */
inline juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& instance, const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (100) == name)
            return parameter;
    return nullptr;
}
} // namespace HostedProcessing
