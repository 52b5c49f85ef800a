// Compiled into the VST3 wrapper of each plug-in, after the VST3 interface headers; see
// cmake/OrvanePlugin.cmake for where it is hooked in.
#pragma once

#include <algorithm>
#include <type_traits>

/** Passes a host block to the VST3 wrapper with each bus no wider than the layout the plug-in accepted.

    Some hosts accept the plug-in's answer to setBusArrangements and then send buses with more
    channels than it: Ardour 7 with strict I/O asks the surround build for stereo and passes
    6-channel buffers. The framework's wrapper refuses any bus whose width differs from the layout,
    hands the processor a silent buffer and clears every output. Here the wrapper sees the bus as wide
    as the layout (the layout's channels are the bus's first channels), and the extra output channels
    are cleared afterwards, so the layout's channels are processed and metered as usual. Buses
    narrower than the layout are passed on unchanged. Audio thread; uses only the stack. */
struct OrvaneVst3BusFitter
{
    /** Most buses a fitted block may have (the plug-in has one input and one output bus). */
    static constexpr int maximumBuses = 4;

    /** Calls processBlock once, with the buses narrowed to the layout's widths where the host's are wider.
        Mapper is the wrapper's buffer mapper: per bus, whether the host activated it and the width
        of the layout (getInputMap, getOutputMap). */
    template <typename FloatType, typename Mapper, typename ProcessBlock>
    static void process (Steinberg::Vst::ProcessData& data, const Mapper& mapper, ProcessBlock&& processBlock)
    {
        if (!isWider (data.inputs, data.numInputs, mapper.getInputMap()) && !isWider (data.outputs, data.numOutputs, mapper.getOutputMap()))
        {
            processBlock (data);
            return;
        }

        if (data.numInputs > maximumBuses || data.numOutputs > maximumBuses)
        {
            processBlock (data);
            return;
        }

        Steinberg::Vst::AudioBusBuffers inputs[maximumBuses], outputs[maximumBuses];
        auto fitted = data;
        fitted.inputs = narrow (data.inputs, inputs, data.numInputs, mapper.getInputMap());
        fitted.outputs = narrow (data.outputs, outputs, data.numOutputs, mapper.getOutputMap());

        processBlock (fitted);

        for (Steinberg::int32 bus = 0; bus < data.numOutputs; ++bus)
        {
            clearChannels<FloatType> (data.outputs[bus], outputs[bus].numChannels, data.numSamples);
            data.outputs[bus].silenceFlags = 0;
        }
    }

private:
    /** The layout's width of a bus the host activated, or -1 when the wrapper ignores the bus. */
    template <typename Map>
    static Steinberg::int32 layoutWidth (const Map& map, Steinberg::int32 bus)
    {
        if (bus < 0 || (size_t)bus >= map.size() || !map[(size_t)bus].isHostActive())
            return -1;
        return (Steinberg::int32)map[(size_t)bus].size();
    }

    template <typename Map>
    static bool isWider (const Steinberg::Vst::AudioBusBuffers* buses, Steinberg::int32 numberOfBuses, const Map& map)
    {
        for (Steinberg::int32 bus = 0; buses != nullptr && bus < numberOfBuses; ++bus)
        {
            const auto width = layoutWidth (map, bus);
            if (width >= 0 && buses[bus].numChannels > width)
                return true;
        }
        return false;
    }

    template <typename Map>
    static Steinberg::Vst::AudioBusBuffers* narrow (Steinberg::Vst::AudioBusBuffers* source,
                                                    Steinberg::Vst::AudioBusBuffers* destination,
                                                    Steinberg::int32 numberOfBuses, const Map& map)
    {
        if (source == nullptr)
            return nullptr;

        for (Steinberg::int32 bus = 0; bus < numberOfBuses; ++bus)
        {
            destination[bus] = source[bus];
            const auto width = layoutWidth (map, bus);
            if (width >= 0 && destination[bus].numChannels > width)
                destination[bus].numChannels = width;
        }
        return destination;
    }

    template <typename FloatType>
    static void clearChannels (Steinberg::Vst::AudioBusBuffers& bus, Steinberg::int32 firstChannel, Steinberg::int32 numberOfSamples)
    {
        FloatType** channels = nullptr;
        if constexpr (std::is_same_v<FloatType, float>)
            channels = bus.channelBuffers32;
        else
            channels = bus.channelBuffers64;

        for (Steinberg::int32 channel = firstChannel; channels != nullptr && channel < bus.numChannels; ++channel)
            if (channels[channel] != nullptr)
                std::fill (channels[channel], channels[channel] + numberOfSamples, FloatType (0));
    }
};
