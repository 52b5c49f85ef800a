/*
 * Counts events in atomics and lets each reader find out what is new by comparing them with the
 * counts it last saw. Noting never waits for a reader, and a reader changes only its own copies,
 * so readers do not disturb each other.
 */
#include "plugin/interface/OrvaneNotices.h"

namespace orvane
{

void OrvaneNotices::noteParameterChange (int index) noexcept
{
    if (index >= 0 && index < maximumParameters)
        parameterChanges[(std::size_t)index].fetch_add (1, std::memory_order_release);
}

//==============================================================================
bool OrvaneNotices::Changes::hasParameterChanged (int index) const noexcept
{
    // The range check comes first because shifting a 32-bit value by 32 or more is undefined.
    return index >= 0 && index < maximumParameters && (changedParameterBits >> index & 1u) != 0;
}

std::vector<int> OrvaneNotices::Changes::getChangedParameters() const
{
    std::vector<int> indices;
    for (int index = 0; index < maximumParameters; ++index)
        if (hasParameterChanged (index))
            indices.push_back (index);
    return indices;
}

//==============================================================================
OrvaneNotices::Reader::Reader (const OrvaneNotices& noticesToRead) :
    notices (noticesToRead),
    readingsSeen (noticesToRead.readings.load (std::memory_order_acquire)),
    algorithmChangesSeen (noticesToRead.algorithmChanges.load (std::memory_order_acquire))
{
    for (std::size_t i = 0; i < parameterChangesSeen.size(); ++i)
        parameterChangesSeen[i] = notices.parameterChanges[i].load (std::memory_order_acquire);
}

OrvaneNotices::Changes OrvaneNotices::Reader::takeChanges() noexcept
{
    Changes changes;

    const auto algorithm = notices.algorithmChanges.load (std::memory_order_acquire);
    changes.averagingChanged = algorithm != algorithmChangesSeen;
    algorithmChangesSeen = algorithm;

    for (std::size_t i = 0; i < parameterChangesSeen.size(); ++i)
    {
        const auto noted = notices.parameterChanges[i].load (std::memory_order_acquire);
        // Three changes of parameter 5 between polls set bit 5 once, giving the mask 32.
        if (noted != parameterChangesSeen[i])
            changes.changedParameterBits |= 1u << i;
        // Keeps the count that was compared, not a fresh load, so a change arriving in between is
        // reported by the next poll.
        parameterChangesSeen[i] = noted;
    }

    const auto published = notices.readings.load (std::memory_order_acquire);
    changes.readingsPublished = published != readingsSeen;
    readingsSeen = published;

    return changes;
}
} // namespace orvane
