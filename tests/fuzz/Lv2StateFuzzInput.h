#pragma once

// What the LV2 state-string fuzzer does with an input, shared with the unit test that replays its
// findings.
#include "plugin/state/Lv2StateString.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

/** Decodes an input as the state string an LV2 host hands back. A refusal must give a reason and no
    state; an accepted string must be exactly what the framework's encoder writes for the decoded
    state (the encoding is one-to-one), within the size limit. */
inline void exerciseLv2StateFuzzInput (const uint8_t* data, size_t size)
{
    const auto check = [] (bool condition, const char* what)
    {
        if (!condition)
        {
            std::fprintf (stderr, "lv2 state fuzzer: %s\n", what);
            std::abort();
        }
    };

    juce::MemoryBlock state;
    const auto reason = orvane::Lv2StateString::check (data, size, state);
    if (reason.isNotEmpty())
    {
        check (state.isEmpty(), "refused string left a state");
        return;
    }

    check (state.getSize() <= orvane::Lv2StateString::maximumStateBytes, "state beyond the size limit");
    const auto* zero = static_cast<const uint8_t*> (std::memchr (data, 0, size));
    const auto length = zero != nullptr ? (size_t)(zero - data) : size;
    const auto encoded = state.toBase64Encoding();
    check (encoded.getNumBytesAsUTF8() == length && std::memcmp (encoded.toRawUTF8(), data, length) == 0,
           "accepted string differs from the encoding of its state");
}
