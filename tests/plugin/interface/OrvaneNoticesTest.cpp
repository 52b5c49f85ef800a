/*
 * Checks change notices that are noted on one shared object and polled by several readers. Each
 * reader keeps its own place: takeChanges merges what was noted since its last poll, or since its
 * construction, and takes nothing from other readers.
 */
#include <gtest/gtest.h>
#include "plugin/interface/OrvaneNotices.h"

using namespace orvane;

TEST (OrvaneNotices, EachKindIsReportedOncePerPollHoweverOftenItWasNoted)
{
    OrvaneNotices notices;
    OrvaneNotices::Reader reader (notices);
    EXPECT_FALSE (reader.takeChanges().any());

    for (int i = 0; i < 3; ++i)
    {
        notices.noteReadings();
        notices.noteParameterChange (7);
    }
    notices.noteParameterChange (0);
    notices.noteParameterChange (OrvaneNotices::maximumParameters - 1);
    // Indices that cannot be noted are dropped, not folded into another bit.
    for (int outside : {-1, OrvaneNotices::maximumParameters, 99})
        notices.noteParameterChange (outside);

    const auto changes = reader.takeChanges();
    EXPECT_TRUE (changes.readingsPublished);
    EXPECT_FALSE (changes.averagingChanged);
    // Indices come back in ascending order, not in the order 7, 0, last in which they were noted.
    EXPECT_EQ (changes.getChangedParameters(), (std::vector<int>{0, 7, OrvaneNotices::maximumParameters - 1}));
    EXPECT_FALSE (changes.hasParameterChanged (-1));
    EXPECT_FALSE (changes.hasParameterChanged (99));
    // The running count isn't merged: three calls count as 3 though the poll gave one flag.
    EXPECT_EQ (notices.getNumberOfReadings(), 3u);

    EXPECT_FALSE (reader.takeChanges().any()) << "nothing new since the last poll";
}

TEST (OrvaneNotices, ReadersFollowAtTheirOwnPaceFromWhenTheyStart)
{
    OrvaneNotices notices;
    OrvaneNotices::Reader early (notices);
    notices.noteAlgorithmChange();
    OrvaneNotices::Reader late (notices);

    EXPECT_FALSE (late.takeChanges().any()) << "a new reader sees only later notices";
    notices.noteParameterChange (3);

    // The late reader has polled already, yet the early one still gets the algorithm change.
    const auto earlyChanges = early.takeChanges();
    EXPECT_TRUE (earlyChanges.averagingChanged);
    EXPECT_EQ (earlyChanges.getChangedParameters(), std::vector<int>{3});

    const auto lateChanges = late.takeChanges();
    EXPECT_FALSE (lateChanges.averagingChanged);
    EXPECT_EQ (lateChanges.getChangedParameters(), std::vector<int>{3});
}
