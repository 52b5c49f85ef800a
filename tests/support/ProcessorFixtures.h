#pragma once

#include "plugin/OrvaneAudioProcessor.h"

/** What the processor's tests set up alike: a prepare as a host makes it, the notices as the editor
    polls them, and the parameters' change flags cleared. Message thread (the tests' thread). */
namespace ProcessorFixtures
{
/** Prepares the processor as a host does: the rate and block size told first, then prepareToPlay. */
inline void prepare (orvane::OrvaneAudioProcessor& processor, double sampleRate, int blockSize)
{
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

/** Collects the processor's notices as the editor polls them: only those after its construction. */
struct Messages
{
    explicit Messages (const orvane::OrvaneAudioProcessor& processor) :
        reader (processor.getNotices()) {}
    /** What was noted since the last call. */
    orvane::OrvaneNotices::Changes take() { return reader.takeChanges(); }

    orvane::OrvaneNotices::Reader reader;
};

/** Clears every parameter's change flag, as the editor does once it shows the values. */
inline void clearAllChangeFlags (orvane::OrvaneAudioProcessor& processor)
{
    for (int i = 0; i < orvane::OrvaneParameters::totalCount; ++i)
        processor.clearChangeFlag (i);
}
} // namespace ProcessorFixtures
