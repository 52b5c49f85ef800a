#pragma once

#include "plugin/validation/ValidationPlayer.h"

namespace orvane
{

/** Hands the validation player from the message thread to the audio thread without a lock the audio
    thread could wait on.

    The message thread owns the player and replaces or deletes it; the audio thread borrows it for
    the length of one fillBuffer. The audio thread counts each use (the count is odd while it uses a
    player); after the message thread has published a new player it waits until the use that was
    under way, if any, has ended, and only then deletes the old player. The audio thread never waits.
    The crest factor reaches the player through an atomic that the audio thread applies before each
    report, so a parameter change on any thread never touches a player that is being deleted.
*/
class ValidationPlayerHolder
{
public:
    ValidationPlayerHolder() = default;
    /** Deletes the player. No audio thread may be using it any more. */
    ~ValidationPlayerHolder() = default;

    /** Publishes newPlayer (may be null) and deletes the old one once the audio thread has let go of
        it. Message thread. */
    void replace (std::unique_ptr<ValidationPlayer> newPlayer);
    /** The current player, or null. Message thread (the owner's view). */
    ValidationPlayer* get() const noexcept { return owned.get(); }

    /** Sets the K-System number the player reports with from its next report on. Any thread. */
    void setCrestFactor (int crestFactor) noexcept { pendingCrestFactor = crestFactor; }

    /** Lets the current player report and replace the block; the player reads the given meter state
        (null when there is none) and ends its run when that state or the host sample rate no longer
        fit it. Returns false (and leaves the block alone) when there is no player. Audio thread. */
    bool fillBuffer (juce::AudioBuffer<float>& buffer, LevelBallistics* levels, int hostSampleRate);

private:
    std::unique_ptr<ValidationPlayer> owned;
    std::atomic<ValidationPlayer*> active{nullptr};
    std::atomic<juce::uint32> audioThreadUses{0};
    std::atomic<int> pendingCrestFactor{noCrestFactor};

    static constexpr int noCrestFactor = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValidationPlayerHolder)
};
} // namespace orvane
