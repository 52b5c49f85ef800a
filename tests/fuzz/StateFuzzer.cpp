// Feeds arbitrary bytes to setStateInformation, as a host restoring a corrupt, truncated or foreign
// project would, in both builds; StateFuzzInput.h says how an input becomes a state block (raw, or
// wrapped so that the fuzzer explores the settings XML itself). After every input each value must be one the table can hold, and
// saving and restoring into a second processor must give the same values.
#include "plugin/OrvaneAudioProcessor.h"
#include "plugin/parameters/OrvaneParameters.h"
#include "StateFuzzInput.h"

#include <iostream>

using namespace orvane;

namespace
{
struct Instance
{
    explicit Instance (const OrvaneBuildVariant& variant) :
        processor (variant), mirror (variant)
    {
        processor.getStateInformation (defaults);
    }

    OrvaneAudioProcessor processor;
    OrvaneAudioProcessor mirror;
    juce::MemoryBlock defaults;
    /** True while both processors hold the default state, so that restoring the defaults can be skipped:
        most inputs are refused and change nothing, and parsing the defaults twice per input was half
        of the target's time. */
    bool bothAtDefaults = false;
};

struct Fixture
{
    juce::ScopedJuceInitialiser_GUI juce;
    Instance stereo{OrvaneBuildVariant::stereo()};
    Instance surround{OrvaneBuildVariant::surround()};
};

Fixture* fixture = nullptr;

void check (bool condition, const char* what)
{
    if (!condition)
    {
        fprintf (stderr, "state fuzzer: %s\n", what);
        abort();
    }
}

void run (Instance& instance, const void* data, int size)
{
    auto& p = instance.processor;
    if (!instance.bothAtDefaults)
    {
        p.setStateInformation (instance.defaults.getData(), (int)instance.defaults.getSize());
        instance.mirror.setStateInformation (instance.defaults.getData(), (int)instance.defaults.getSize());
    }
    p.setStateInformation (data, size);

    for (int i = 0; i < OrvaneParameters::hostVisibleCount; ++i)
    {
        const auto value = p.getParameter (i);
        check (value >= 0.0f && value <= 1.0f, "normalised value outside 0..1");
        check (p.getParameterText (i).isNotEmpty(), "host-visible parameter without text");
    }

    // The mirror starts from the defaults, as before every input: a saved state it refuses shows as
    // values that differ.
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    instance.mirror.setStateInformation (saved.getData(), (int)saved.getSize());

    auto& table = p.getParameterTable();
    auto& mirrorTable = instance.mirror.getParameterTable();
    for (int i = 0; i < OrvaneParameters::totalCount; ++i)
    {
        check (table.displayTextAt (i) == mirrorTable.displayTextAt (i), "saved state restores another text");
        check (table.normalizedValueAt (i) == mirrorTable.normalizedValueAt (i), "saved state restores another value");
    }
    // Both now hold what was saved (the mirror's values equal the processor's).
    instance.bothAtDefaults = saved == instance.defaults;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The processor's log lines would bury the fuzzer's own output; crash reports do not use std::cerr.
    std::cerr.rdbuf (nullptr);
    fixture = new Fixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    // An exact-size heap block, so that reading one byte too far is caught.
    const auto exact = stateBlockFromFuzzInput (data, size);
    run (fixture->stereo, exact.data(), (int)exact.size());
    run (fixture->surround, exact.data(), (int)exact.size());

    // The XML parser keeps every element and attribute name it has seen in the framework's global string
    // pool, which sweeps itself only every 30 s: fuzzed names would grow it to hundreds of megabytes
    // and make every lookup slower. Names no longer in use are dropped after each input.
    juce::StringPool::getGlobalPool().garbageCollect();
    return 0;
}
