// Compiled into the VST3 wrapper of each plug-in, after the VST3 interface headers; see
// cmake/OrvanePlugin.cmake for where it is hooked in.
#pragma once

#include <type_traits>

/** Passes a host block to the VST3 wrapper in pieces no larger than the maximum the host announced.

    Hosts do send blocks larger than the maximum block size they announced in setupProcessing.
    The framework's VST3 wrapper copies each block into buffers sized for that maximum, so a larger
    block would be written past their end. Splitting it here keeps every copy in bounds, and the
    processor sees the samples in order, as if the host had sent smaller blocks. Audio thread; uses
    only the stack. */
struct OrvaneVst3BlockSplitter
{
    /** Most buses and channels per bus a split block may have (the plug-in has one of 1 ... 6). */
    static constexpr int maximumBuses = 4, maximumChannels = 32;

    /** Calls processPiece once for the whole block, or once per piece of at most maximumBlockSize samples. */
    template <typename FloatType, typename ProcessPiece>
    static void process (Steinberg::Vst::ProcessData& data, Steinberg::int32 maximumBlockSize, ProcessPiece&& processPiece)
    {
        if (maximumBlockSize < 1 || data.numSamples <= maximumBlockSize)
        {
            processPiece (data);
            return;
        }

        if (!fits<FloatType> (data.inputs, data.numInputs) || !fits<FloatType> (data.outputs, data.numOutputs))
        {
            clearOutputs<FloatType> (data);
            return;
        }

        Steinberg::Vst::AudioBusBuffers inputs[maximumBuses], outputs[maximumBuses];
        FloatType* inputChannels[maximumBuses][maximumChannels];
        FloatType* outputChannels[maximumBuses][maximumChannels];

        auto piece = data;
        piece.inputs = data.numInputs > 0 ? inputs : nullptr;
        piece.outputs = data.numOutputs > 0 ? outputs : nullptr;

        for (Steinberg::int32 start = 0; start < data.numSamples; start += maximumBlockSize)
        {
            offsetBuses<FloatType> (data.inputs, inputs, inputChannels, data.numInputs, start);
            offsetBuses<FloatType> (data.outputs, outputs, outputChannels, data.numOutputs, start);
            piece.numSamples = std::min (maximumBlockSize, data.numSamples - start);
            processPiece (piece);
        }

        for (Steinberg::int32 bus = 0; bus < data.numOutputs; ++bus)
            data.outputs[bus].silenceFlags = 0;
    }

private:
    template <typename FloatType>
    static FloatType**& channelsOf (Steinberg::Vst::AudioBusBuffers& bus)
    {
        if constexpr (std::is_same_v<FloatType, float>)
            return bus.channelBuffers32;
        else
            return bus.channelBuffers64;
    }

    template <typename FloatType>
    static bool fits (Steinberg::Vst::AudioBusBuffers* buses, Steinberg::int32 numberOfBuses)
    {
        if (numberOfBuses > maximumBuses || (numberOfBuses > 0 && buses == nullptr))
            return false;

        for (Steinberg::int32 bus = 0; bus < numberOfBuses; ++bus)
            if (buses[bus].numChannels > maximumChannels)
                return false;

        return true;
    }

    template <typename FloatType>
    static void offsetBuses (Steinberg::Vst::AudioBusBuffers* source, Steinberg::Vst::AudioBusBuffers* destination,
                             FloatType* channels[][maximumChannels], Steinberg::int32 numberOfBuses, Steinberg::int32 offset)
    {
        for (Steinberg::int32 bus = 0; bus < numberOfBuses; ++bus)
        {
            destination[bus] = source[bus];
            FloatType** sourceChannels = channelsOf<FloatType> (source[bus]);

            if (sourceChannels == nullptr)
                continue;

            for (Steinberg::int32 channel = 0; channel < source[bus].numChannels; ++channel)
                channels[bus][channel] = sourceChannels[channel] != nullptr ? sourceChannels[channel] + offset : nullptr;

            channelsOf<FloatType> (destination[bus]) = channels[bus];
        }
    }

    template <typename FloatType>
    static void clearOutputs (Steinberg::Vst::ProcessData& data)
    {
        for (Steinberg::int32 bus = 0; data.outputs != nullptr && bus < data.numOutputs; ++bus)
            if (FloatType** channels = channelsOf<FloatType> (data.outputs[bus]))
                for (Steinberg::int32 channel = 0; channel < data.outputs[bus].numChannels; ++channel)
                    if (channels[channel] != nullptr)
                        std::fill (channels[channel], channels[channel] + data.numSamples, FloatType (0));
    }
};
