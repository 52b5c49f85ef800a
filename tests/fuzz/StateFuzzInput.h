#pragma once

#include <juce_core/juce_core.h>

/** The state block a fuzz input of the state fuzzer stands for. The first byte picks the form: odd, the
    rest goes to the processor as it is; even, the rest is the text of a well-formed block ("VC2!", the
    text length, the text, a zero). Shared by the fuzzer and the unit test that replays its findings. */
inline std::vector<uint8_t> stateBlockFromFuzzInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return {};

    const auto* body = data + 1;
    const auto bodySize = size - 1;
    juce::MemoryBlock block;

    if ((data[0] & 1) != 0)
    {
        block.append (body, bodySize);
    }
    else
    {
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt ((int)bodySize);
        out.write (body, bodySize);
        out.writeByte (0);
    }

    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    return {bytes, bytes + block.getSize()};
}
