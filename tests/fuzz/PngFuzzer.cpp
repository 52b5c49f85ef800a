// Feeds arbitrary bytes to the decoder of skin images, as a truncated, bit-flipped or hostile PNG in a
// skin would reach it; PngFuzzInput.h says what is checked.
#include "PngFuzzInput.h"

#include <iostream>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    std::cerr.rdbuf (nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    exercisePngFuzzInput (data, size);
    return 0;
}
