#pragma once

#include "plugin/validation/ValidationPlayerHolder.h"

#include <atomic>
#include <memory>

namespace orvane
{

/** The processor's validation runs: the player that plays a file through the meter in place of the
    host's input, where it writes its lines, and the silencing of the input while the validation
    dialog is open.

    Threads: createPlayer, begin, end, the queries of the run and the settings on the message thread
    (and the processor's configuring thread, which never runs during a block); replaceInput on the
    audio thread; setCrestFactor, silenceInput and isInputSilenced on any thread. */
class ValidationControl
{
public:
    ValidationControl() = default;

    //==============================================================================
    /** Where the player writes its lines (default: the debug output). Before createPlayer. */
    void setLineSink (ValidationPlayer::LineSink sink);
    /** Whether the "Validation error" box may be shown (it is always logged; without a display it
        is only logged). */
    void setErrorBoxAllowed (bool allowed) noexcept { errorBoxAllowed = allowed; }
    /** Whether later runs wait for their file reader and report writer, so that nothing is dropped
        however fast the blocks come (a run without a host). In a host (the default) the audio thread
        never waits. Before createPlayer. */
    void setWaitsForThreads (bool waits) noexcept { waitsForThreads = waits; }
    /** Whether runs wait for their threads (a run without a host). */
    bool isWaitingForThreads() const noexcept { return waitsForThreads; }

    //==============================================================================
    /** A player of file for the host's sampleRate (whole Hz) that reports from meterState with the
        K-System number crestFactor. Null when the file's sample rate is another: the earlier run's
        player is then gone and "Validation error" is logged, and shown where a box is allowed and a
        display exists. A player whose file cannot be read is returned finished, with the reason logged. */
    std::unique_ptr<ValidationPlayer> createPlayer (const juce::File& file, int sampleRate, LevelBallistics& meterState,
                                                    int crestFactor);
    /** Hands player to the audio thread in place of any earlier run and ends the silencing. */
    void begin (std::unique_ptr<ValidationPlayer> player);
    /** Ends any run and the silencing. */
    void end();
    /** Whether a run's player is in place (it may have finished). */
    bool hasRun() const noexcept { return player.get() != nullptr; }
    /** Whether the run's player has played its file and tail (false without a run). */
    bool hasRunFinished() const;
    /** Writes a line into the report of the run; false, writing nothing, without a run. */
    bool writeReportLine (const juce::String& line);

    //==============================================================================
    /** Clears every input block before it is measured while on (the validation dialog is open). */
    void silenceInput (bool on) noexcept { isSilenced = on; }
    /** Whether the input is being silenced. */
    bool isInputSilenced() const noexcept { return isSilenced; }
    /** The K-System number the player reports with from its next report on. */
    void setCrestFactor (int crestFactor) noexcept { player.setCrestFactor (crestFactor); }

    /** Lets a player replace the block, reading the meter state of the current prepare (null for
        none), or clears the block while the input is silenced. A player ends its run instead after a
        prepare that changed the sample rate or the channel count. True when a player filled the
        block. Audio thread. */
    bool replaceInput (juce::AudioBuffer<float>& buffer, LevelBallistics* levels, int sampleRate) noexcept;

private:
    ValidationPlayerHolder player;
    std::atomic<bool> isSilenced{false};
    ValidationPlayer::LineSink lineSink{ValidationPlayer::debugOutputSink()};
    bool errorBoxAllowed = true;
    bool waitsForThreads = false;

    JUCE_DECLARE_NON_COPYABLE (ValidationControl)
};
} // namespace orvane
