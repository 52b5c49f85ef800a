/*
 * Turns counters into editor messages by comparing each with the value last seen. Noting threads
 * only increment; each Reader keeps its own copies, so readers stay independent. Three bumps
 * between two polls give one message, not three.
 */
#include "plugin/OrvaneNotices.h"

namespace orvane
{

void OrvaneNotices::noteParameterChange (int index) noexcept
{
    // An index below 0 or above 31 would otherwise write outside the array.
    if (juce::isPositiveAndBelow (index, maximumParameters))
        parameterChanges[(size_t)index].fetch_add (1, std::memory_order_release);
}

OrvaneNotices::Reader::Reader (const OrvaneNotices& noticesToRead) :
    notices (noticesToRead),
    readingsSeen (noticesToRead.readings.load (std::memory_order_acquire)),
    algorithmChangesSeen (noticesToRead.algorithmChanges.load (std::memory_order_acquire))
{
    for (size_t i = 0; i < parameterChangesSeen.size(); ++i)
        parameterChangesSeen[i] = notices.parameterChanges[i].load (std::memory_order_acquire);
}

void OrvaneNotices::Reader::poll (const std::function<void (const juce::String&)>& handle)
{
    // All counters are marked seen before the first handle call, so a change noted by a handler
    // waits for the next poll.
    for (const auto& message : takeMessages())
        handle (message);
}

juce::StringArray OrvaneNotices::Reader::takeMessages()
{
    juce::StringArray messages;

    const auto algorithm = notices.algorithmChanges.load (std::memory_order_acquire);
    if (algorithm != algorithmChangesSeen)
    {
        // Keeps the value compared above; loading again could swallow a bump that arrived in
        // between.
        algorithmChangesSeen = algorithm;
        messages.add ("AC");
    }

    for (size_t i = 0; i < parameterChangesSeen.size(); ++i)
    {
        const auto changes = notices.parameterChanges[i].load (std::memory_order_acquire);
        if (changes != parameterChangesSeen[i])
        {
            parameterChangesSeen[i] = changes;
            messages.add ("PC#" + juce::String ((int)i));
        }
    }

    const auto published = notices.readings.load (std::memory_order_acquire);
    if (published != readingsSeen)
    {
        readingsSeen = published;
        messages.add ("UM");
    }

    return messages;
}
} // namespace orvane
