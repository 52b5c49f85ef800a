// Feeds arbitrary bytes to the decoding of the state string an LV2 host hands back (a damaged or
// hostile session file); Lv2StateFuzzInput.h says what is checked.
#include "Lv2StateFuzzInput.h"

#include <iostream>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    std::cerr.rdbuf (nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    exerciseLv2StateFuzzInput (data, size);
    return 0;
}
