// Feeds arbitrary bytes, as a file named "wav", to the opening and reading of a validation run's
// audio file: the checks of its header (ValidationFileHeader) and the framework's readers behind them;
// AudioFileFuzzInput.h says what is checked.
#include "AudioFileFuzzInput.h"

#include <iostream>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    std::cerr.rdbuf (nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const auto file = audioFileFuzzScratch (".wav");
    exerciseAudioFileFuzzInput (file, data, size);
    return 0;
}
