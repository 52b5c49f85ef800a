#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace orvane
{

/** Decodes the state string an LV2 host hands back ("size.base64" in the framework's own base64
    alphabet) with checks made before anything is allocated: the size is plain decimal digits, within
    a fixed limit and exactly what the characters behind the dot encode; every character is of the
    alphabet and the padding bits are zero. The framework's own decoding takes the size on trust, so
    "-1." allocates (size_t) -1 bytes and a host aborts. A refused string is a log line and no state.

    Threads: any thread but the audio thread (it allocates and logs); no shared state. */
class Lv2StateString
{
public:
    /** States larger than this are refused; ours are a few hundred bytes. In bytes. */
    static constexpr std::size_t maximumStateBytes = 1 << 20;

    /** Decodes sizeInBytes bytes of text (up to its first zero byte, which may be counted in the
        size or not) into destination; false, with a log line, when the text is refused. */
    static bool decode (const void* text, std::size_t sizeInBytes, juce::MemoryBlock& destination);

    /** Why the text is refused ("the size prefix is not a number", …), or empty when it is not;
        destination holds the state when it is accepted. No logging. */
    static juce::String check (const void* text, std::size_t sizeInBytes, juce::MemoryBlock& destination);
};
} // namespace orvane
