// Feeds arbitrary bytes to the skin reader as a skin file, in a folder with real images, then styles
// every kind of widget and builds the background, as an editor would with a broken or hostile skin;
// SkinFuzzInput.h says how. The first byte chooses the meter state.
#include "SkinFuzzInput.h"

#include <iostream>
#include <sstream>

namespace juce
{
// The framework's own step of its Linux message loop: delivers one pending message, or returns false.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
/** Frees what an input left in the framework's process-wide stores: the async-update messages its
    widgets posted (there is no message loop here to deliver them), unused cached images and pooled
    names. Otherwise every input ends with more allocations than frees, and the fuzzer runs its costly
    leak search after each one. */
void releaseWhatTheInputLeftBehind()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
    juce::ImageCache::releaseUnusedImages();
    juce::StringPool::getGlobalPool().garbageCollect();
}

struct Fixture
{
    juce::ScopedJuceInitialiser_GUI juce;
    SkinFuzzFolder folder;
};

Fixture* fixture = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The skin's log lines would bury the fuzzer's own output; crash reports do not use std::cerr.
    std::cerr.rdbuf (nullptr);
    fixture = new Fixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    exerciseSkinFuzzInput (fixture->folder, data, size);
    releaseWhatTheInputLeftBehind();
    return 0;
}
