/*
 * Feeds LevelBallistics raw chunk measurements (linear peaks, an average in dB, an overflow count)
 * and checks the decibel readings that come out. Time advances only through the seconds passed to
 * each update, so ten seconds of hold or fall run at once and give repeatable numbers.
 * Single-threaded cases call the update methods directly and then the getters. The reset and
 * two-thread cases also bracket the updates with beginChunk and endChunk and copy all channels
 * together with read.
 */
#include <gtest/gtest.h>
#include "plugin/engine/LevelBallistics.h"

#include <atomic>
#include <cmath>
#include <thread>

using namespace orvane;

namespace
{
constexpr float chunkSeconds44k = 1024.0f / 44100.0f;
// Equal to -(3.0103 + 110.01), the value of getMeterMinimumDecibel. Some tests compare with it
// exactly, so it has to change together with the meter's minimum.
const float floorDb = -113.0203f;

// Feeds a channel `chunks` chunks of the same raw measurements.
void feed (LevelBallistics& levels, int channel, int chunks, float peak, float averageDb, float timePassed = chunkSeconds44k)
{
    // The same value fills both peak arguments, so sample peak and true peak move together, and no
    // overflows are added.
    for (int i = 0; i < chunks; ++i)
        levels.updateChannel (channel, timePassed, peak, peak, averageDb, 0);
}
} // namespace

TEST (LevelBallistics, FreshInstanceReadsTheFloorEverywhere)
{
    for (int channels : {1, 2, 6})
    {
        LevelBallistics levels (channels, 0, false, false);
        for (int c = 0; c < channels; ++c)
        {
            EXPECT_NEAR (levels.getPeakMeterLevel (c), floorDb, 1e-4);
            EXPECT_NEAR (levels.getPeakMeterPeakLevel (c), floorDb, 1e-4);
            EXPECT_NEAR (levels.getTruePeakMeterLevel (c), floorDb, 1e-4);
            EXPECT_NEAR (levels.getAverageMeterLevel (c), floorDb, 1e-4);
            EXPECT_NEAR (levels.getAverageMeterPeakLevel (c), floorDb, 1e-4);
            EXPECT_NEAR (levels.getMaximumPeakLevel (c), floorDb, 1e-4);
            EXPECT_NEAR (levels.getMaximumTruePeakLevel (c), floorDb, 1e-4);
            EXPECT_EQ (levels.getNumberOfOverflows (c), 0);
        }
        EXPECT_EQ (levels.getStereoMeterValue(), 0.0f);
        EXPECT_EQ (levels.getPhaseCorrelation(), 1.0f);
        // The index equal to the channel count is one past the last channel; it gives plain 0.0,
        // not the floor.
        EXPECT_EQ (levels.getPeakMeterLevel (channels), 0.0f); // outside the arrays
    }
}

TEST (LevelBallistics, LevelToDecibelAndFloor)
{
    EXPECT_EQ (LevelBallistics::getMeterMinimumDecibel(), -(3.0103f + 110.01f));
    EXPECT_EQ (LevelBallistics::levelToDecibel (0.0f), LevelBallistics::getMeterMinimumDecibel());
    // 1e-7 would be -140 dB, which lies below the floor and is therefore clamped to it.
    EXPECT_EQ (LevelBallistics::levelToDecibel (1e-7f), LevelBallistics::getMeterMinimumDecibel());
    EXPECT_NEAR (LevelBallistics::levelToDecibel (0.1f), -20.0f, 1e-5);
    // There is no clamp at the top: a level of 2.0 converts to about +6.02 dB.
    EXPECT_NEAR (LevelBallistics::levelToDecibel (2.0f), 20.0 * std::log10 (2.0), 1e-5);
}

TEST (LevelBallistics, PeakFallsAt26Over3DbPerSecondWhileMaximumStays)
{
    LevelBallistics levels (2, 0, false, false);
    feed (levels, 0, 1, 1.0f, floorDb);
    EXPECT_FLOAT_EQ (levels.getPeakMeterLevel (0), 0.0f);

    feed (levels, 0, 1, 0.0f, floorDb);
    EXPECT_NEAR (levels.getPeakMeterLevel (0), -0.2012f, 1e-4); // 1024 / 44100 s × 26/3 dB/s
    EXPECT_NEAR (levels.getTruePeakMeterLevel (0), -0.2012f, 1e-4);

    // lround (43.07) is 43, less the one silent chunk already fed above, so 42 more are fed. The
    // 43 falls of 0.2012 dB add up to about 8.65 dB, within the 0.05 tolerance of 8.67.
    const int chunksInOneSecond = (int)std::lround (44100.0 / 1024.0) - 1; // 43 chunks ≈ 1 s in all
    feed (levels, 0, chunksInOneSecond, 0.0f, floorDb);
    EXPECT_NEAR (levels.getPeakMeterLevel (0), -43 * 1024.0 / 44100.0 * 26.0 / 3.0, 1e-3);
    EXPECT_NEAR (levels.getPeakMeterLevel (0), -8.67f, 0.05f);
    EXPECT_FLOAT_EQ (levels.getMaximumPeakLevel (0), 0.0f);
    EXPECT_FLOAT_EQ (levels.getMaximumTruePeakLevel (0), 0.0f);
}

TEST (LevelBallistics, HoldMarkStaysTenSecondsThenFallsUnlessHeldForEver)
{
    for (bool infinite : {false, true})
    {
        LevelBallistics levels (1, 0, infinite, false);
        const float step = 0.1f;
        levels.updateChannel (0, step, 0.5f, 0.5f, floorDb, 0);
        const float markDb = LevelBallistics::levelToDecibel (0.5f);
        for (int i = 0; i < 99; ++i) // 9.9 s held
            levels.updateChannel (0, step, 0.0f, 0.0f, floorDb, 0);
        EXPECT_FLOAT_EQ (levels.getPeakMeterPeakLevel (0), markDb);
        // Eleven more steps bring the silence to 11 s, well beyond the hold time, so rounding in
        // the sum of 0.1 s steps cannot decide the result.
        for (int i = 0; i < 11; ++i) // past 10 s
            levels.updateChannel (0, step, 0.0f, 0.0f, floorDb, 0);
        if (infinite)
            EXPECT_FLOAT_EQ (levels.getPeakMeterPeakLevel (0), markDb);
        else
            EXPECT_LT (levels.getPeakMeterPeakLevel (0), markDb - 0.5f); // ≥ one fall step of 0.867 dB
    }
}

TEST (LevelBallistics, OverFullScaleRaisesBarsButNotTheMark)
{
    LevelBallistics levels (1, 0, false, false);
    // A linear peak of 2.0 is +6.02 dB. The bar and the maximum show it in full, while the hold
    // mark stops at 0 dB.
    levels.updateChannel (0, chunkSeconds44k, 2.0f, 2.0f, floorDb, 3);
    const float plus6 = (float)(20.0 * std::log10 (2.0));
    EXPECT_NEAR (levels.getPeakMeterLevel (0), plus6, 1e-4);
    EXPECT_NEAR (levels.getMaximumPeakLevel (0), plus6, 1e-4);
    EXPECT_FLOAT_EQ (levels.getPeakMeterPeakLevel (0), 0.0f);
    EXPECT_EQ (levels.getNumberOfOverflows (0), 3);
}

TEST (LevelBallistics, AverageStepLeavesOnePercentAfterPointSixSeconds)
{
    LevelBallistics levels (1, 0, false, false);
    const int chunks = 60;
    const float timePassed = 0.6f / (float)chunks;
    for (int i = 0; i < chunks; ++i)
        levels.updateChannel (0, timePassed, 0.0f, 0.0f, -20.0f, 0);
    // The average starts at the floor, 93.02 dB below the target. One percent of that distance,
    // 0.93 dB, is left after 60 steps of 10 ms, hence -20.93 dB.
    const double expected = -20.0 + 0.01 * (floorDb + 20.0); // −20.93 dB
    EXPECT_NEAR (levels.getAverageMeterLevel (0), expected, 2e-3);
    EXPECT_NEAR (levels.getAverageMeterLevel (0), -20.93f, 0.005f);
    // While the average is still rising, its hold mark rises with it.
    EXPECT_NEAR (levels.getAverageMeterPeakLevel (0), levels.getAverageMeterLevel (0), 1e-6);
}

TEST (LevelBallistics, StereoValuesOnlyForTwoChannels)
{
    LevelBallistics stereo (2, 0, false, false), surround (6, 0, false, false);
    for (auto* levels : {&stereo, &surround})
    {
        // One update of 1.2 s covers 99 % of the way to the new value: the stereo value goes from
        // 0 to 0.495 and the correlation from 1 to -0.98. The six-channel instance ignores both
        // calls and keeps its initial values.
        levels->updateStereoMeter (1.2f, 0.5f);
        levels->updatePhaseCorrelation (1.2f, -1.0f);
    }
    EXPECT_NEAR (stereo.getStereoMeterValue(), 0.5 * 0.99, 1e-5);
    EXPECT_NEAR (stereo.getPhaseCorrelation(), 1.0 - 2.0 * 0.99, 1e-5);
    EXPECT_EQ (surround.getStereoMeterValue(), 0.0f);
    EXPECT_EQ (surround.getPhaseCorrelation(), 1.0f);
}

TEST (LevelBallistics, ItuAlgorithmCombinesReadingsIntoChannelZero)
{
    LevelBallistics levels (6, 1, false, false);
    const float peaks[] = {0.1f, 0.2f, 0.9f, 0.05f, 0.3f, 0.4f};
    for (int c = 0; c < 6; ++c)
        levels.updateChannel (c, chunkSeconds44k, peaks[c], peaks[c], -30.0f - (float)c, c + 1);

    // Channel 0 takes the highest peak of the six, 0.9 from channel 2, and the sum of the
    // overflows, 21. The other channels read the floor and zero overflows.
    EXPECT_FLOAT_EQ (levels.getPeakMeterLevel (0), LevelBallistics::levelToDecibel (0.9f));
    EXPECT_FLOAT_EQ (levels.getMaximumTruePeakLevel (0), LevelBallistics::levelToDecibel (0.9f));
    EXPECT_FLOAT_EQ (levels.getPeakMeterLevel (3), floorDb);
    EXPECT_FLOAT_EQ (levels.getAverageMeterLevel (2), floorDb);
    EXPECT_EQ (levels.getNumberOfOverflows (0), 1 + 2 + 3 + 4 + 5 + 6);
    EXPECT_EQ (levels.getNumberOfOverflows (1), 0);

    // The per-channel state is kept under algorithm 1 as well, so switching back shows channel 3's
    // own peak and its 4 overflows without a new chunk.
    levels.setAverageAlgorithm (0);
    EXPECT_FLOAT_EQ (levels.getPeakMeterLevel (3), LevelBallistics::levelToDecibel (0.05f));
    EXPECT_EQ (levels.getNumberOfOverflows (3), 4);
}

TEST (LevelBallistics, ResetWithInfiniteHoldLowersMarksThenHoldsTheNextLevel)
{
    LevelBallistics levels (1, 0, true, true);
    levels.updateChannel (0, chunkSeconds44k, 1.0f, 1.0f, -10.0f, 0);
    levels.reset();
    EXPECT_FLOAT_EQ (levels.getPeakMeterPeakLevel (0), floorDb);
    levels.updateChannel (0, chunkSeconds44k, 0.1f, 0.1f, -10.0f, 0);
    // 1000 chunks last about 23 s, well past the ten-second hold, so the mark at -20 dB stays only
    // because of the infinite hold.
    for (int i = 0; i < 1000; ++i)
        levels.updateChannel (0, chunkSeconds44k, 0.0f, 0.0f, floorDb, 0);
    EXPECT_NEAR (levels.getPeakMeterPeakLevel (0), -20.0f, 1e-4);
}

TEST (LevelBallistics, RequestedResetReadsAtOnceAndIsAppliedByTheWriterAtItsNextChunk)
{
    LevelBallistics levels (2, 0, false, false);
    feed (levels, 0, 1, 1.0f, -10.0f);
    feed (levels, 1, 1, 0.5f, -10.0f);
    ASSERT_FLOAT_EQ (levels.getMaximumPeakLevel (0), 0.0f);

    levels.requestReset();
    // No chunk has been written since the request, so the getters and read must give the floor by
    // themselves.
    EXPECT_EQ (levels.getMaximumPeakLevel (0), floorDb);
    EXPECT_EQ (levels.getAverageMeterLevel (1), floorDb);
    LevelBallistics::Readings readings;
    levels.read (readings);
    EXPECT_EQ (readings.channels[0].maximumPeakLevel, floorDb);

    // The writer's next chunk starts from the reset state: its own peak of -6.02 dB is the maximum.
    levels.beginChunk();
    levels.updateChannel (0, chunkSeconds44k, 0.5f, 0.5f, -10.0f, 0);
    levels.endChunk();
    EXPECT_NEAR (levels.getMaximumPeakLevel (0), -6.0206f, 1e-3);
    // Channel 1 got no update in this chunk, so its floor reading shows that the reset covers
    // every channel, not just the updated one.
    EXPECT_EQ (levels.getMaximumPeakLevel (1), floorDb);
}

TEST (LevelBallistics, ReaderSeesEveryChunkWhole)
{
    // The writer gives all six channels the same level in each chunk, a new one every chunk; a reader
    // on another thread must never see two levels in one copy.
    constexpr int channels = 6;
    LevelBallistics levels (channels, 0, false, false);
    std::atomic<bool> done{false};

    std::thread writer ([&]
                        {
                            for (int chunk = 0; chunk < 20000; ++chunk)
                            {
                                // Peaks run from 0.02 to 1.0 and then start again. The overflow
                                // count also grows by 1 per chunk on each channel, so a copy that
                                // mixes two chunks differs in that count too.
                                const float peak = (float) (1 + chunk % 50) / 50.0f;
                                levels.beginChunk();
                                for (int c = 0; c < channels; ++c)
                                    levels.updateChannel (c, chunkSeconds44k, peak, peak, -20.0f, 1);
                                levels.endChunk();
                            }
                            done = true; });

    LevelBallistics::Readings readings;
    int mixed = 0, copies = 0;
    std::uint64_t lastChunk = 0;
    while (!done)
    {
        levels.read (readings);
        // Channel 0 is the yardstick: a channel whose bar or overflow count differs from it counts
        // as mixed.
        for (const auto& channel : readings.channels)
            mixed += channel.peakMeterLevel == readings.channels[0].peakMeterLevel && channel.numberOfOverflows == readings.channels[0].numberOfOverflows
                         ? 0
                         : 1;
        // Equal is allowed, because the reader may copy the same chunk twice before the writer
        // publishes the next.
        EXPECT_GE (readings.chunksPublished, lastChunk);
        lastChunk = readings.chunksPublished;
        ++copies;
    }
    writer.join();

    EXPECT_EQ (mixed, 0) << "in " << copies << " copies";
    // After the join nothing writes any more, so this copy must hold the last chunk: 20000
    // published, with one overflow each.
    levels.read (readings);
    EXPECT_EQ (readings.chunksPublished, 20000u);
    EXPECT_EQ (readings.channels[5].numberOfOverflows, 20000);
}
