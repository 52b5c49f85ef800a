#include <gtest/gtest.h>

#include "plugin/parameters/OrvaneParameters.h"
#include "plugin/validationio/ReportedValues.h"

#include <set>

using namespace orvane;

// The one description of the reported values: every user of it finds its own column consistent.
TEST (ReportedValues, EachValueHasItsOwnWordColumnRowAndTheParameterAtItsIndex)
{
    const OrvaneParameters parameters (2, juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orvane-no-skins"));
    std::set<std::string> words, columns;
    std::set<int> rows, indices;
    for (const auto& value : ReportedValues::all())
    {
        EXPECT_TRUE (words.insert (value.optionWord).second) << value.optionWord;
        EXPECT_TRUE (columns.insert (value.csvColumn).second) << value.csvColumn;
        EXPECT_TRUE (rows.insert (value.dialogRow).second) << value.checkBoxLabel;
        EXPECT_TRUE (indices.insert (value.parameterIndex).second) << value.parameterName;
        EXPECT_EQ (parameters.displayNameAt (value.parameterIndex), value.parameterName);
        EXPECT_EQ (parameters.isOnAt (value.parameterIndex), value.reportedByDefault) << value.parameterName;
    }
    // The dialog's rows are 0 … n-1, one box under the other.
    EXPECT_EQ (*rows.begin(), 0);
    EXPECT_EQ (*rows.rbegin(), (int)ReportedValues::numberOfValues - 1);
    EXPECT_EQ (ReportedValues::defaults(), ReportedValues::with ({ReportedValues::averageMeterLevel, ReportedValues::peakMeterLevel}));
}
