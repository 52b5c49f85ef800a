/*
 * Checks that a holder passes audio blocks to its current ValidationPlayer and that players can be
 * swapped while another thread plays. A player enters through replace(), gets its blocks and crest
 * factor changes through the holder, and leaves through another replace(). The log sinks count
 * stop lines, because a started run must log exactly one however it ends. The last test puts this
 * hand-over under load from two threads.
 */
#include <gtest/gtest.h>

#include "plugin/engine/LevelBallistics.h"
#include "plugin/validation/ValidationPlayerHolder.h"
#include "support/GeneratedAudioFile.h"

#include <thread>

using namespace orvane;

namespace
{
// The returned sink holds a reference to the counter, so the counter must outlive the player. The
// tests declare it before the holder, which is therefore destroyed first.
ValidationPlayer::LineSink countingSink (std::atomic<int>& stopLines)
{
    return [&stopLines] (const juce::String& line, bool)
    {
        if (line.endsWith ("Stopping validation ..."))
            ++stopLines;
    };
}
} // namespace

TEST (ValidationPlayerHolder, WithoutAPlayerTheBlockIsLeftAlone)
{
    ValidationPlayerHolder holder;
    juce::AudioBuffer<float> block (2, 16);
    block.clear();
    block.setSample (0, 3, 0.5f);
    EXPECT_FALSE (holder.fillBuffer (block, nullptr, 48000));
    EXPECT_FLOAT_EQ (block.getSample (0, 3), 0.5f);
    EXPECT_EQ (holder.get(), nullptr);
}

TEST (ValidationPlayerHolder, CrestFactorReachesThePlayerBeforeItsNextReport)
{
    GeneratedAudioFile file (48000.0, 2, 4800, GeneratedAudioFile::constant ({0.5f}));
    LevelBallistics levels (2, 0, false, false);
    juce::StringArray lines;
    ValidationPlayerHolder holder;
    auto player = std::make_unique<ValidationPlayer> (
        file.getFile(), 48000, &levels, 20,
        [&lines] (const juce::String& line, bool)
        { lines.add (line); },
        ValidationPlayer::Options{true});
    player->setReportOptions (0, false, ReportedValues::with ({ReportedValues::peakMeterLevel}));
    holder.replace (std::move (player));

    juce::AudioBuffer<float> block (2, 480);
    // This comes after replace() but before the first block, so the first report must already use
    // it: the meter floor of -113.02 dB plus 12 gives -101.02 dB, where the constructor's 20 would
    // give -93.02 dB.
    holder.setCrestFactor (12);
    EXPECT_TRUE (holder.fillBuffer (block, &levels, 48000));
    EXPECT_EQ (lines[5], "[Validation - 00:00.000] K-12 peak (ch. 1):       -101.02 dB");
    EXPECT_FLOAT_EQ (block.getSample (0, 0), 0.5f);
}

TEST (ValidationPlayerHolder, AnotherChannelCountOrRateEndsTheRunWithOneStopLine)
{
    GeneratedAudioFile file (48000.0, 2, 4800, GeneratedAudioFile::constant ({0.5f}));
    LevelBallistics levels (2, 0, false, false), sixChannels (6, 0, false, false);

    for (const int variantIndex : {0, 1})
    {
        std::atomic<int> stopLines{0};
        ValidationPlayerHolder holder;
        holder.replace (std::make_unique<ValidationPlayer> (file.getFile(), 48000, &levels, 20, countingSink (stopLines)));
        juce::AudioBuffer<float> block (2, 480);
        EXPECT_TRUE (holder.fillBuffer (block, &levels, 48000));
        EXPECT_FALSE (holder.get()->hasFinished());

        if (variantIndex == 0)
            holder.fillBuffer (block, &sixChannels, 48000);
        else
            holder.fillBuffer (block, &levels, 44100);

        EXPECT_TRUE (holder.get()->hasFinished());
        // The original meter and rate return, yet neither this block nor the removal below may add
        // a second stop line.
        holder.fillBuffer (block, &levels, 48000);
        holder.replace (nullptr);
        EXPECT_EQ (stopLines.load(), 1);
    }
}

// The audio thread plays blocks without pause while the message thread starts, replaces and stops
// runs: no player is used after its deletion (ThreadSanitizer and AddressSanitizer builds check
// this), and every run that started logs exactly one stop line.
TEST (ValidationPlayerHolder, MessageThreadReplacesPlayersWhileTheAudioThreadPlays)
{
    GeneratedAudioFile file (48000.0, 2, 2400, GeneratedAudioFile::constant ({0.5f, 0.25f}));
    LevelBallistics levels (2, 0, false, false);
    std::atomic<int> stopLines{0};
    std::atomic<bool> done{false};
    std::atomic<int> blocksWithPlayer{0};
    ValidationPlayerHolder holder;

    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> block (2, 64);
                           while (! done)
                           {
                               block.clear();
                               if (holder.fillBuffer (block, &levels, 48000))
                                   ++blocksWithPlayer;
                               // The peak comes from the block just filled, so the meter keeps
                               // changing on this thread while players are swapped on the other.
                               levels.updateChannel (0, 0.001f, block.getMagnitude (0, 0, 64), 0.5f, -20.0f, 0);
                               // Blocks some ten times faster than real time, not as fast as the
                               // loop can go: each ended run writes the reports still queued.
                               std::this_thread::sleep_for (std::chrono::microseconds (100));
                           } });

    constexpr int runs = 300;
    for (int run = 0; run < runs; ++run)
    {
        auto player = std::make_unique<ValidationPlayer> (file.getFile(), 48000, &levels, 20, countingSink (stopLines));
        player->setReportOptions (-1, run % 2 == 0, ReportedValues::every());
        holder.replace (std::move (player));
        holder.setCrestFactor (run % 3 == 0 ? 14 : 20);
        std::this_thread::sleep_for (std::chrono::microseconds (200));
        // This empties the holder after 60 of the 300 runs, so the audio thread also meets gaps
        // between players.
        if (run % 5 == 0)
            holder.replace (nullptr);
    }
    // Run 299 is not a multiple of five, so its player is still held and must end here for its
    // stop line to count.
    holder.replace (nullptr);
    done = true;
    audio.join();

    EXPECT_EQ (stopLines.load(), runs);
    // Without this check the test could pass with no block ever reaching a player.
    EXPECT_GT (blocksWithPlayer.load(), 0);
}
