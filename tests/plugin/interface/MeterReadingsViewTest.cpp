/*
 * Checks reading meter levels through a view that shares ownership of the ballistics state. Levels
 * are written between beginChunk and endChunk, and read copies them into the caller's struct; a
 * view without a state returns false and leaves that struct as it was.
 */
#include <gtest/gtest.h>
#include "plugin/interface/MeterReadingsView.h"

#include <cmath>

using namespace orvane;

TEST (MeterReadingsView, AnEmptyViewHasNoReadingsAndLeavesTheCopyAlone)
{
    const MeterReadingsView view;
    MeterReadingsView::Readings readings;
    // Three channels and 0.25 are values that read would have to overwrite, so a stray write
    // shows.
    readings.channels.resize (3);
    readings.phaseCorrelation = 0.25f;

    EXPECT_FALSE (view.hasReadings());
    EXPECT_FALSE (view.read (readings));
    EXPECT_EQ (readings.channels.size(), 3u);
    EXPECT_EQ (readings.phaseCorrelation, 0.25f);
    EXPECT_EQ (view.getNumberOfChannels(), 0);
    EXPECT_EQ (view.getNumberOfChunksPublished(), 0u);
}

TEST (MeterReadingsView, ReadsTheLastPublishedChunkWholeAndKeepsTheStateAlive)
{
    auto state = std::make_shared<LevelBallistics> (2, 0, false, false);
    const MeterReadingsView view (state);

    state->beginChunk();
    state->updateChannel (0, 1000.0f, 0.5f, 0.5f, -20.0f, 2);
    state->endChunk();

    state.reset(); // the writer lets go; the view still reads what was published
    MeterReadingsView::Readings readings;
    ASSERT_TRUE (view.read (readings));
    EXPECT_EQ (view.getNumberOfChannels(), 2);
    EXPECT_EQ (view.getNumberOfChunksPublished(), 1u);
    ASSERT_EQ (readings.channels.size(), 2u);
    EXPECT_NEAR (readings.channels[0].maximumPeakLevel, 20.0 * std::log10 (0.5), 1e-4);
    EXPECT_EQ (readings.channels[0].numberOfOverflows, 2);
    // Channel 1 got no updateChannel in the chunk, so it stays at the floor.
    EXPECT_EQ (readings.channels[1].maximumPeakLevel, MeterReadingsView::getMeterFloor());
}

TEST (MeterReadingsView, TheFloorIsTheLevelOfSilence)
{
    // −(3.0103 + 110.01) dB: the meter's noise floor below full scale.
    EXPECT_NEAR (MeterReadingsView::getMeterFloor(), -113.0203f, 1e-4f);
}
