/*
 * Forwards each query to the shared meter state, and answers with false or 0 when the view is
 * empty. Holding the shared pointer keeps the state alive during a read.
 */
#include "plugin/interface/MeterReadingsView.h"

namespace orvane
{

MeterReadingsView::MeterReadingsView (std::shared_ptr<const LevelBallistics> stateToView) noexcept :
    state (std::move (stateToView))
{
}

bool MeterReadingsView::read (Readings& readings) const
{
    if (state == nullptr)
        return false;
    state->read (readings);
    return true;
}

int MeterReadingsView::getNumberOfChannels() const noexcept
{
    return state != nullptr ? state->getNumberOfChannels() : 0;
}

std::uint64_t MeterReadingsView::getNumberOfChunksPublished() const noexcept
{
    return state != nullptr ? state->getNumberOfChunksPublished() : 0;
}
} // namespace orvane
