#include "plugin/validation/ValidationPlayerHolder.h"

#include <thread>

namespace orvane
{

void ValidationPlayerHolder::replace (std::unique_ptr<ValidationPlayer> newPlayer)
{
    auto old = std::move (owned);
    owned = std::move (newPlayer);
    active.store (owned.get());

    // A use that started before the store may still hold the old player: wait for it to end. A use
    // that starts after the store sees the new player, so one change of the count is enough.
    const auto usesAtSwap = audioThreadUses.load();
    if ((usesAtSwap & 1u) != 0)
        while (audioThreadUses.load() == usesAtSwap)
            std::this_thread::yield();

    old.reset();
}

bool ValidationPlayerHolder::fillBuffer (juce::AudioBuffer<float>& buffer, LevelBallistics* levels, int hostSampleRate)
{
    audioThreadUses.fetch_add (1);
    auto* player = active.load();

    if (player != nullptr)
    {
        if (const int crestFactor = pendingCrestFactor.load(); crestFactor != noCrestFactor)
            player->setCrestFactor (crestFactor);
        player->setLevels (levels, hostSampleRate);
        player->fillBuffer (buffer);
    }

    audioThreadUses.fetch_add (1);
    return player != nullptr;
}
} // namespace orvane
