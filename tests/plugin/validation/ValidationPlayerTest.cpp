/*
 * Checks what a ValidationPlayer writes and plays, from the text of single numbers up to complete
 * runs compared line by line. Most tests generate a small audio file, connect a LevelBallistics
 * meter and a line-collecting sink to a player, and call fillBuffer block by block. Meter readings
 * are set by hand before a block, because the report for that block takes its values from the
 * meter and not from the audio. Runs use the waiting option, so the collected lines can be read as
 * soon as fillBuffer returns. Expected levels are the meter's decibels plus the crest factor.
 */
#include <gtest/gtest.h>

#include "plugin/engine/LevelBallistics.h"
#include "plugin/validation/ValidationPlayer.h"
#include "support/GeneratedAudioFile.h"
#include "plugin/engine/SimpleMovingAverage.h"

using namespace orvane;

namespace
{
/** A run that waits for its file reader and report writer: every line of a block is written when
    fillBuffer returns, however fast the test plays. */
ValidationPlayer::Options waitingRun()
{
    ValidationPlayer::Options options;
    options.waitForThreads = true;
    return options;
}

/** Collects the lines a player writes, as the tool and the tests see them. */
struct CapturedLines
{
    // The first list keeps the order across both kinds of line, while the other two split the same
    // lines by the sink's flag. Each line is therefore stored twice.
    juce::StringArray all, table, log;

    ValidationPlayer::LineSink sink()
    {
        // The lambda captures this, so the object must stay in place and outlive the player. The
        // tests declare it before the player for that reason.
        return [this] (const juce::String& line, bool isTableLine)
        {
            all.add (line);
            (isTableLine ? table : log).add (line);
        };
    }
};

/** Puts a fixed set of readings into a two-channel meter state: a time step of 100 s makes the
    smoothed values land exactly on their targets. */
void setFixedReadings (LevelBallistics& levels)
{
    // Peaks are linear and averages are in decibels. With K-20, a peak of 0.5 is -6.02 dB and
    // reads +13.98, a true peak of 0.6 is -4.44 dB and reads +15.56, and the average of -10 reads
    // +10.00.
    levels.updateChannel (0, 100.0f, 0.5f, 0.6f, -10.0f, 0);
    levels.updateChannel (1, 100.0f, 0.25f, 0.3f, -16.0f, 0);
    levels.updateStereoMeter (100.0f, -0.5f);
    levels.updatePhaseCorrelation (100.0f, 0.8f);
}

/** Runs a player until it stops, with the fixed readings from the second report on; returns the blocks played. */
int playToEnd (ValidationPlayer& player, LevelBallistics& levels, int channels, int blockSize, int maximumBlocks = 100000)
{
    juce::AudioBuffer<float> block (channels, blockSize);
    int blocks = 0;
    // The limit keeps a player that never finishes from hanging the test; the returned count then
    // fails the caller's comparison.
    for (; blocks < maximumBlocks && !player.hasFinished(); ++blocks)
    {
        // The first block is played with the meter as the caller left it, so on a new meter the
        // first report shows the floor values. The readings must be set before fillBuffer, which
        // takes the report.
        if (blocks > 0)
            setFixedReadings (levels);
        block.clear();
        player.fillBuffer (block);
    }
    return blocks;
}

// A two-channel file of 0.2 s at 48 kHz, played in blocks of 0.1 s: 2 file blocks + 200 tail blocks,
// so the run ends at 20.2 s and the player writes 203 reports.
constexpr double rate = 48000.0;
// 4800 samples at 48 kHz are 0.1 s, so report n carries the time (n - 1) * 0.1 s: report 50 is at
// 4.9 s and report 203 at 20.2 s.
constexpr int blockSize = 4800;
constexpr int fileLength = 9600;
} // namespace

//==============================================================================
TEST (SimpleMovingAverage, AveragesTheLastValuesAndBecomesValidWhenTheWindowIsReplaced)
{
    // The window starts filled with the second argument. isValid() turns true only when added
    // samples have replaced all three of these start values.
    SimpleMovingAverage average (3, 0.0f);
    EXPECT_FALSE (average.isValid());
    EXPECT_FLOAT_EQ (average.getAverage(), 0.0f);

    // The divisor is the window size from the start, not the number of samples added: (3 + 6 + 0)
    // / 3 = 3.
    average.addSample (3.0f);
    average.addSample (6.0f);
    EXPECT_FALSE (average.isValid());
    EXPECT_FLOAT_EQ (average.getAverage(), 3.0f);

    average.addSample (9.0f);
    EXPECT_TRUE (average.isValid());
    EXPECT_FLOAT_EQ (average.getAverage(), 6.0f);

    // The window now holds 6, 9 and 12, so the average is 27 / 3 = 9.
    average.addSample (12.0f); // replaces the 3
    EXPECT_TRUE (average.isValid());
    EXPECT_FLOAT_EQ (average.getAverage(), 9.0f);

    // A start value other than zero counts in the average before the first sample arrives.
    SimpleMovingAverage filled (4, -2.0f);
    EXPECT_FLOAT_EQ (filled.getAverage(), -2.0f);
}

TEST (ValidationPlayerFormat, SignedValueText)
{
    // Zero gets a plus sign, and a small negative value keeps its minus even when its digits round
    // to zero. The value 0.125 is exact in binary, so it is a true tie: it must round away from
    // zero to 0.13, where rounding half to even would give 0.12.
    const std::pair<float, const char*> cases[] = {
        {-3.2f, "-3.20"},
        {0.0f, "+0.00"},
        {-0.004f, "-0.00"},
        {12.346f, "+12.35"},
        {0.125f, "+0.13"},
        {-0.125f, "-0.13"},
        {1.0f, "+1.00"},
        {-93.0203f, "-93.02"},
        {-113.0203f, "-113.02"},
        {0.999f, "+1.00"},
        {1234.5f, "+1234.50"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ (ValidationPlayer::formatSignedValue (value), juce::String (text)) << value;
}

TEST (ValidationPlayerFormat, Timecode)
{
    // Rounding to milliseconds has to carry into the seconds: 1.9996 s becomes 00:02.000, while
    // 59.9994 s stays below the minute. Minutes run past 59 without an hours field, so 6000 s is
    // 100:00.000. Values that are not finite give zero time.
    const std::pair<float, const char*> cases[] = {
        {61.5f, "01:01.500"},
        {0.0f, "00:00.000"},
        {0.0106667f, "00:00.011"},
        {59.9994f, "00:59.999"},
        {1.9996f, "00:02.000"},
        {600.25f, "10:00.250"},
        {6000.0f, "100:00.000"},
        {std::numeric_limits<float>::quiet_NaN(), "00:00.000"},
        {std::numeric_limits<float>::infinity(), "00:00.000"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ (ValidationPlayer::formatTimecode (seconds), juce::String (text)) << seconds;
}

TEST (ValidationPlayerFormat, ModeNames)
{
    EXPECT_EQ (ValidationPlayer::modeNameFor (20), "K-20");
    EXPECT_EQ (ValidationPlayer::modeNameFor (14), "K-14");
    EXPECT_EQ (ValidationPlayer::modeNameFor (12), "K-12");
    EXPECT_EQ (ValidationPlayer::modeNameFor (0), "NORM");
    // A crest factor without a mode of its own falls back to the same name as 0.
    EXPECT_EQ (ValidationPlayer::modeNameFor (7), "NORM");
}

//==============================================================================
TEST (ValidationPlayer, ReadableReportMatchesTheFixture)
{
    GeneratedAudioFile file (rate, 2, fileLength, GeneratedAudioFile::constant ({0.5f, 0.25f}));
    LevelBallistics levels (2, 0, false, false);
    CapturedLines lines;
    ValidationPlayer player (file.getFile(), 48000, &levels, 20, lines.sink(), waitingRun());
    ASSERT_TRUE (player.sampleRatesMatch());
    // A channel of -1 selects all channels, and false asks for readable lines instead of table
    // rows.
    player.setReportOptions (-1, false, ReportedValues::every());

    EXPECT_EQ (playToEnd (player, levels, 2, blockSize), 203);

    const juce::String path = file.getFile().getFullPathName();
    // These five lines come before the first report, which is why other tests find their first
    // report line at index 5.
    const juce::StringArray start{
        "[Validation - 00:00.000] Audio file: \"" + path + "\"",
        "[Validation - 00:00.000] 2 channel(s), 48000 Hz, 24 bit",
        "[Validation - 00:00.000] ",
        "[Validation - 00:00.000] Starting validation ...",
        "[Validation - 00:00.000] ",
    };
    // An untouched meter reports its floor of -113.02 dB, shifted by the crest factor of 20 to
    // -93.02 dB. The neutral stereo value is 0 and the neutral correlation is +1; neither gets the
    // offset.
    const juce::StringArray firstReport{
        "[Validation - 00:00.000] K-20 average (ch. 1):    -93.02 dB",
        "[Validation - 00:00.000] K-20 average (ch. 2):    -93.02 dB",
        "[Validation - 00:00.000] K-20 peak (ch. 1):       -93.02 dB",
        "[Validation - 00:00.000] K-20 peak (ch. 2):       -93.02 dB",
        "[Validation - 00:00.000] K-20 true peak (ch. 1):  -93.02 dB",
        "[Validation - 00:00.000] K-20 true peak (ch. 2):  -93.02 dB",
        "[Validation - 00:00.000] K-20 maximum (ch. 1):    -93.02 dB",
        "[Validation - 00:00.000] K-20 maximum (ch. 2):    -93.02 dB",
        "[Validation - 00:00.000] K-20 true max. (ch. 1):  -93.02 dB",
        "[Validation - 00:00.000] K-20 true max. (ch. 2):  -93.02 dB",
        "[Validation - 00:00.000] Stereo meter value:      +0.00",
        "[Validation - 00:00.000] Phase correlation:       +1.00",
        "[Validation - 00:00.000] ",
    };
    // These are the readings of setFixedReadings plus 20 for the levels. The maxima equal the
    // peaks because no higher value has occurred since the floor.
    const juce::StringArray secondReport{
        "[Validation - 00:00.100] K-20 average (ch. 1):    +10.00 dB",
        "[Validation - 00:00.100] K-20 average (ch. 2):    +4.00 dB",
        "[Validation - 00:00.100] K-20 peak (ch. 1):       +13.98 dB",
        "[Validation - 00:00.100] K-20 peak (ch. 2):       +7.96 dB",
        "[Validation - 00:00.100] K-20 true peak (ch. 1):  +15.56 dB",
        "[Validation - 00:00.100] K-20 true peak (ch. 2):  +9.54 dB",
        "[Validation - 00:00.100] K-20 maximum (ch. 1):    +13.98 dB",
        "[Validation - 00:00.100] K-20 maximum (ch. 2):    +7.96 dB",
        "[Validation - 00:00.100] K-20 true max. (ch. 1):  +15.56 dB",
        "[Validation - 00:00.100] K-20 true max. (ch. 2):  +9.54 dB",
        "[Validation - 00:00.100] Stereo meter value:      -0.50",
        "[Validation - 00:00.100] Phase correlation:       +0.80",
        "[Validation - 00:00.100] ",
    };
    // The 50th report is the first with a full window: one floor value and 49 fixed readings.
    const juce::StringArray fiftiethReport{
        "[Validation - 00:04.900] K-20 average (ch. 1):    +10.00 dB   SMA(50): +7.94 dB",
        "[Validation - 00:04.900] K-20 average (ch. 2):    +4.00 dB   SMA(50): +2.06 dB",
        "[Validation - 00:04.900] K-20 peak (ch. 1):       +13.98 dB   SMA(50): +11.84 dB",
        "[Validation - 00:04.900] K-20 peak (ch. 2):       +7.96 dB   SMA(50): +5.94 dB",
        "[Validation - 00:04.900] K-20 true peak (ch. 1):  +15.56 dB   SMA(50): +13.39 dB",
        "[Validation - 00:04.900] K-20 true peak (ch. 2):  +9.54 dB   SMA(50): +7.49 dB",
        "[Validation - 00:04.900] K-20 maximum (ch. 1):    +13.98 dB   SMA(50): +11.84 dB",
        "[Validation - 00:04.900] K-20 maximum (ch. 2):    +7.96 dB   SMA(50): +5.94 dB",
        "[Validation - 00:04.900] K-20 true max. (ch. 1):  +15.56 dB   SMA(50): +13.39 dB",
        "[Validation - 00:04.900] K-20 true max. (ch. 2):  +9.54 dB   SMA(50): +7.49 dB",
        "[Validation - 00:04.900] Stereo meter value:      -0.50   SMA(50): -0.49",
        "[Validation - 00:04.900] Phase correlation:       +0.80   SMA(50): +0.80",
        "[Validation - 00:04.900] ",
    };
    // The floor value of the first report left the 50-value window with report 51, so each average
    // now equals its reading. The stop line follows the blank line of the last report, which makes
    // this list one line longer than a report.
    const juce::StringArray lastReport{
        "[Validation - 00:20.200] K-20 average (ch. 1):    +10.00 dB   SMA(50): +10.00 dB",
        "[Validation - 00:20.200] K-20 average (ch. 2):    +4.00 dB   SMA(50): +4.00 dB",
        "[Validation - 00:20.200] K-20 peak (ch. 1):       +13.98 dB   SMA(50): +13.98 dB",
        "[Validation - 00:20.200] K-20 peak (ch. 2):       +7.96 dB   SMA(50): +7.96 dB",
        "[Validation - 00:20.200] K-20 true peak (ch. 1):  +15.56 dB   SMA(50): +15.56 dB",
        "[Validation - 00:20.200] K-20 true peak (ch. 2):  +9.54 dB   SMA(50): +9.54 dB",
        "[Validation - 00:20.200] K-20 maximum (ch. 1):    +13.98 dB   SMA(50): +13.98 dB",
        "[Validation - 00:20.200] K-20 maximum (ch. 2):    +7.96 dB   SMA(50): +7.96 dB",
        "[Validation - 00:20.200] K-20 true max. (ch. 1):  +15.56 dB   SMA(50): +15.56 dB",
        "[Validation - 00:20.200] K-20 true max. (ch. 2):  +9.54 dB   SMA(50): +9.54 dB",
        "[Validation - 00:20.200] Stereo meter value:      -0.50   SMA(50): -0.50",
        "[Validation - 00:20.200] Phase correlation:       +0.80   SMA(50): +0.80",
        "[Validation - 00:20.200] ",
        "[Validation - 00:20.200] Stopping validation ...",
    };

    // Five level values for two channels make ten lines; stereo value, correlation and the closing
    // blank line make thirteen.
    constexpr int reportLines = 13;
    // The total is 5 + 203 * 13 + 1 = 2645. It is asserted because the slices below are computed
    // from this layout, and a wrong count would shift them all.
    ASSERT_EQ (lines.all.size(), start.size() + 203 * reportLines + 1);
    EXPECT_TRUE (lines.table.isEmpty());

    const auto linesAt = [&] (int first, int count)
    {
        juce::StringArray slice;
        for (int i = first; i < first + count; ++i)
            slice.add (lines.all[i]);
        return slice;
    };
    // Reports are counted from 1 here, so report 1 starts at index 5 and report 50 at 5 + 49 * 13
    // = 642.
    const auto reportAt = [&] (int report)
    { return linesAt (start.size() + (report - 1) * reportLines, reportLines); };

    EXPECT_EQ (linesAt (0, start.size()), start);
    EXPECT_EQ (reportAt (1), firstReport);
    EXPECT_EQ (reportAt (2), secondReport);
    // The averages still contain the floor: channel 1 gives (-93.02 + 49 * 10) / 50 = +7.94 dB,
    // and its peak gives (-93.02 + 49 * 13.98) / 50 = +11.84 dB.
    EXPECT_EQ (reportAt (50), fiftiethReport);
    EXPECT_EQ (linesAt (lines.all.size() - lastReport.size(), lastReport.size()), lastReport);
    EXPECT_FALSE (reportAt (49)[0].contains ("SMA")); // no suffix before the window is full
    // Equal first and last positions rule out a second stop line; the comparison with lastReport
    // above has already shown that there is one.
    EXPECT_EQ (lines.all.joinIntoString ("\n").indexOf ("Stopping validation ..."),
               lines.all.joinIntoString ("\n").lastIndexOf ("Stopping validation ...")); // once
}

TEST (ValidationPlayer, CsvReportMatchesTheFixture)
{
    GeneratedAudioFile file (rate, 2, fileLength, GeneratedAudioFile::constant ({0.5f, 0.25f}));
    LevelBallistics levels (2, 0, false, false);
    CapturedLines lines;
    ValidationPlayer player (file.getFile(), 48000, &levels, 20, lines.sink(), waitingRun());
    player.setReportOptions (-1, true, ReportedValues::every());

    EXPECT_EQ (playToEnd (player, levels, 2, blockSize), 203);

    // The header row is written once, at index 0, so table[n] is the row of report n.
    ASSERT_EQ (lines.table.size(), 1 + 203);
    // Columns follow the order of the readable report, and each one ends with a tab, including the
    // last.
    EXPECT_EQ (lines.table[0], "\"timecode\"\t\"avg_1\"\t\"avg_2\"\t\"pk_1\"\t\"pk_2\"\t\"tru_1\"\t\"tru_2\"\t"
                               "\"max_1\"\t\"max_2\"\t\"mxt_1\"\t\"mxt_2\"\t\"stereo\"\t\"corr\"\t");
    EXPECT_EQ (lines.table[1], "\"00:00.000\"\t-93.02\t-93.02\t-93.02\t-93.02\t-93.02\t-93.02\t"
                               "-93.02\t-93.02\t-93.02\t-93.02\t+0.00\t+1.00\t");
    EXPECT_EQ (lines.table[2], "\"00:00.100\"\t+10.00\t+4.00\t+13.98\t+7.96\t+15.56\t+9.54\t"
                               "+13.98\t+7.96\t+15.56\t+9.54\t-0.50\t+0.80\t");
    // The averaging window is full from this report on, but table rows carry only the current
    // values, without average or unit.
    EXPECT_EQ (lines.table[50], "\"00:04.900\"\t+10.00\t+4.00\t+13.98\t+7.96\t+15.56\t+9.54\t"
                                "+13.98\t+7.96\t+15.56\t+9.54\t-0.50\t+0.80\t");
    EXPECT_EQ (lines.table[203], "\"00:20.200\"\t+10.00\t+4.00\t+13.98\t+7.96\t+15.56\t+9.54\t"
                                 "+13.98\t+7.96\t+15.56\t+9.54\t-0.50\t+0.80\t");

    // The other lines are the start and stop lines only.
    ASSERT_EQ (lines.log.size(), 6);
    EXPECT_EQ (lines.log[3], "[Validation - 00:00.000] Starting validation ...");
    EXPECT_EQ (lines.log[5], "[Validation - 00:20.200] Stopping validation ...");
}

TEST (ValidationPlayer, TenSecondFilePlaysThirtySecondsInAll)
{
    // 441000 samples at 44.1 kHz are 10 s; the 20 s tail adds 882000 samples.
    GeneratedAudioFile file (44100.0, 2, 441000, GeneratedAudioFile::constant ({0.0f}));
    LevelBallistics levels (2, 1, false, false);
    CapturedLines lines;
    ValidationPlayer player (file.getFile(), 44100, &levels, 20, lines.sink(), waitingRun());
    // With no value selected the sink receives just the start and stop lines, so the last log line
    // is easy to find.
    player.setReportOptions (-1, false, ReportedValues::none());

    // 30 s = 1323000 samples = 2583.98 blocks of 512: the 2584th block is the last one played.
    juce::AudioBuffer<float> block (2, 512);
    int played = 0;
    while (player.isStillPlaying() && played < 10000)
    {
        player.fillBuffer (block);
        ++played;
    }
    // Block 2584 starts at sample 2583 * 512 = 1322496, still before the end at 1323000, and
    // reaches 8 samples past it.
    EXPECT_EQ (played, 2584);
    ASSERT_FALSE (lines.log.isEmpty());
    EXPECT_EQ (lines.log[lines.log.size() - 1], "[Validation - 00:30.000] Stopping validation ...");
}

TEST (ValidationPlayer, SelectedChannelTwoOnly)
{
    GeneratedAudioFile file (rate, 2, fileLength, GeneratedAudioFile::constant ({0.5f, 0.25f}));
    LevelBallistics levels (2, 0, false, false);

    for (const bool csv : {false, true})
    {
        CapturedLines lines;
        ValidationPlayer player (file.getFile(), 48000, &levels, 20, lines.sink(), waitingRun());
        // Channel selection counts from 0, while the labels and column names count from 1: index 1
        // appears as "ch. 2" and "avg_2".
        player.setReportOptions (1, csv, ReportedValues::with ({ReportedValues::averageMeterLevel, ReportedValues::peakMeterLevel}));
        // Set before the first block, so that even the report at time zero shows readings: -16 +
        // 20 = +4.00 dB for the average of channel 2.
        setFixedReadings (levels);
        juce::AudioBuffer<float> block (2, blockSize);
        player.fillBuffer (block);

        if (csv)
        {
            EXPECT_EQ (lines.table, juce::StringArray ({"\"timecode\"\t\"avg_2\"\t\"pk_2\"\t", "\"00:00.000\"\t+4.00\t+7.96\t"}));
        }
        else
        {
            // Five start lines are followed by one line for each of the two selected values and
            // the closing blank line.
            EXPECT_EQ (lines.log.size(), 5 + 3);
            EXPECT_EQ (lines.log[5], "[Validation - 00:00.000] K-20 average (ch. 2):    +4.00 dB");
            EXPECT_EQ (lines.log[6], "[Validation - 00:00.000] K-20 peak (ch. 2):       +7.96 dB");
            EXPECT_EQ (lines.log[7], "[Validation - 00:00.000] ");
        }
    }
}

TEST (ValidationPlayer, NormModeReportsDecibelsFullScale)
{
    GeneratedAudioFile file (rate, 2, fileLength, GeneratedAudioFile::constant ({0.5f}));
    LevelBallistics levels (2, 0, false, false);
    CapturedLines lines;
    // A crest factor of 0 adds no offset, so the report shows the meter's own decibels, including
    // the floor of -113.02 dB.
    ValidationPlayer player (file.getFile(), 48000, &levels, 0, lines.sink(), waitingRun());
    EXPECT_EQ (player.getModeName(), "NORM");
    player.setReportOptions (0, false, ReportedValues::with ({ReportedValues::averageMeterLevel, ReportedValues::peakMeterLevel}));
    juce::AudioBuffer<float> block (2, blockSize);
    player.fillBuffer (block);
    setFixedReadings (levels);
    player.fillBuffer (block);

    EXPECT_EQ (lines.log[5], "[Validation - 00:00.000] NORM average (ch. 1):    -113.02 dB");
    EXPECT_EQ (lines.log[6], "[Validation - 00:00.000] NORM peak (ch. 1):       -113.02 dB");
    // A report takes three lines here, two values and a blank, so the second one starts at index 5
    // + 3 = 8.
    EXPECT_EQ (lines.log[8], "[Validation - 00:00.100] NORM average (ch. 1):    -10.00 dB");
    EXPECT_EQ (lines.log[9], "[Validation - 00:00.100] NORM peak (ch. 1):       -6.02 dB");
}

TEST (ValidationPlayer, SixChannelsReportStereoValueZeroAndCorrelationOne)
{
    GeneratedAudioFile file (rate, 6, fileLength, GeneratedAudioFile::constant ({0.5f, 0.25f, 0.1f, 0.1f, 0.1f, 0.1f}));
    LevelBallistics levels (6, 1, false, false);
    // The meter is given values away from neutral, so that the expected 0 and +1 cannot be
    // mistaken for a meter that was never updated.
    levels.updateStereoMeter (100.0f, -0.5f);
    levels.updatePhaseCorrelation (100.0f, -0.3f);
    CapturedLines lines;
    ValidationPlayer player (file.getFile(), 48000, &levels, 20, lines.sink(), waitingRun());
    player.setReportOptions (-1, true, ReportedValues::with ({ReportedValues::stereoMeterValue, ReportedValues::phaseCorrelation}));
    juce::AudioBuffer<float> block (6, blockSize);
    player.fillBuffer (block);

    EXPECT_EQ (lines.table, juce::StringArray ({"\"timecode\"\t\"stereo\"\t\"corr\"\t", "\"00:00.000\"\t+0.00\t+1.00\t"}));
    EXPECT_EQ (lines.log[1], "[Validation - 00:00.000] 6 channel(s), 48000 Hz, 24 bit");
    // The file's six channels replace the block's six channels.
    EXPECT_FLOAT_EQ (block.getSample (0, 10), 0.5f);
    EXPECT_FLOAT_EQ (block.getSample (1, 10), 0.25f);
    // 0.1 has no exact 24-bit sample value, unlike 0.5 and 0.25. One step is about 1.2e-7, well
    // inside the tolerance.
    EXPECT_NEAR (block.getSample (5, 10), 0.1f, 1.0e-6f);
}

TEST (ValidationPlayer, NoValueSelectedPlaysTheFileButWritesOnlyStartAndStopLines)
{
    GeneratedAudioFile file (rate, 2, fileLength, GeneratedAudioFile::constant ({0.5f, 0.25f}));
    LevelBallistics levels (2, 0, false, false);
    CapturedLines lines;
    ValidationPlayer player (file.getFile(), 48000, &levels, 20, lines.sink(), waitingRun());
    player.setReportOptions (-1, false, ReportedValues::none());

    juce::AudioBuffer<float> block (2, blockSize);
    player.fillBuffer (block);
    EXPECT_FLOAT_EQ (block.getSample (0, 0), 0.5f); // the file is played
    EXPECT_FLOAT_EQ (block.getSample (1, 0), 0.25f);

    // One block has been played above, so 202 of the 203 are left. Turning the reports off must
    // not change the length of the run.
    EXPECT_EQ (playToEnd (player, levels, 2, blockSize), 202);
    // Five start lines and the stop line; without selected values not even the blank line that
    // closes a report is written.
    ASSERT_EQ (lines.all.size(), 6);
    EXPECT_EQ (lines.all[3], "[Validation - 00:00.000] Starting validation ...");
    EXPECT_EQ (lines.all[5], "[Validation - 00:20.200] Stopping validation ...");
}

TEST (ValidationPlayer, ModeChangeDuringARunChangesLabelAndOffsetOfLaterReports)
{
    GeneratedAudioFile file (rate, 2, fileLength, GeneratedAudioFile::constant ({0.5f}));
    LevelBallistics levels (2, 0, false, false);
    // The readings are set once and stay the same for all four blocks, so any difference between
    // the reports comes from the mode.
    setFixedReadings (levels);
    CapturedLines lines;
    ValidationPlayer player (file.getFile(), 48000, &levels, 20, lines.sink(), waitingRun());
    player.setReportOptions (0, false, ReportedValues::with ({ReportedValues::peakMeterLevel}));
    juce::AudioBuffer<float> block (2, blockSize);

    player.fillBuffer (block);
    // Takes effect with the next block, while the report already written keeps its K-20 label.
    player.setCrestFactor (14);
    player.fillBuffer (block);
    player.setCrestFactor (12);
    player.fillBuffer (block);
    player.setCrestFactor (0);
    player.fillBuffer (block);

    // The peak of -6.02 dB is shifted by 20, 14, 12 and 0 in turn. Each report has one value line
    // and one blank, so the value lines are two apart.
    EXPECT_EQ (lines.log[5], "[Validation - 00:00.000] K-20 peak (ch. 1):       +13.98 dB");
    EXPECT_EQ (lines.log[7], "[Validation - 00:00.100] K-14 peak (ch. 1):       +7.98 dB");
    EXPECT_EQ (lines.log[9], "[Validation - 00:00.200] K-12 peak (ch. 1):       +5.98 dB");
    EXPECT_EQ (lines.log[11], "[Validation - 00:00.300] NORM peak (ch. 1):       -6.02 dB");
}

TEST (ValidationPlayer, SampleRateMismatchIsLoggedAndTheStopLineFollowsOnDestruction)
{
    GeneratedAudioFile file (44100.0, 2, 4410, GeneratedAudioFile::constant ({0.5f}));
    LevelBallistics levels (2, 0, false, false);
    // Declared outside the inner block, because the stop line arrives when the player is destroyed
    // and must still find its list.
    CapturedLines lines;
    {
        ValidationPlayer player (file.getFile(), 48000, &levels, 20, lines.sink(), waitingRun());
        EXPECT_FALSE (player.sampleRatesMatch());
    }
    // No block is played and no report options are set, so all nine lines come from construction
    // and destruction. The file line shows the file's own rate and the warning shows the host's,
    // and the stop line stays at time zero.
    EXPECT_EQ (lines.log, juce::StringArray (
                              "[Validation - 00:00.000] Audio file: \"" + file.getFile().getFullPathName() + "\"",
                              "[Validation - 00:00.000] 2 channel(s), 44100 Hz, 24 bit",
                              "[Validation - 00:00.000] ",
                              "[Validation - 00:00.000] WARNING: sample rate mismatch (host: 48000 Hz)!",
                              "[Validation - 00:00.000] ",
                              "[Validation - 00:00.000] ",
                              "[Validation - 00:00.000] Starting validation ...",
                              "[Validation - 00:00.000] ",
                              "[Validation - 00:00.000] Stopping validation ..."));
}

TEST (ValidationPlayer, UnreadableFileNeverPlaysNorLogs)
{
    GeneratedAudioFile file (rate, 2, 100, GeneratedAudioFile::constant ({0.5f}));
    const auto notAudio = file.getFolder().getChildFile ("notes.wav");
    notAudio.replaceWithText ("this is not a wave file");
    LevelBallistics levels (2, 0, false, false);

    // Covers a file that exists but holds no audio, and one that does not exist at all.
    for (const auto& path : {notAudio, file.getFolder().getChildFile ("missing.wav")})
    {
        CapturedLines lines;
        ValidationPlayer player (path, 48000, &levels, 20, lines.sink(), waitingRun());
        // Values are selected on purpose, so that the missing lines cannot be explained by an
        // empty selection.
        player.setReportOptions (-1, false, ReportedValues::with ({ReportedValues::averageMeterLevel, ReportedValues::peakMeterLevel}));
        juce::AudioBuffer<float> block (2, 64);
        block.applyGain (0.0f);
        // A marker that differs from the file's 0.5 and from silence, so both playing and clearing
        // the block would show.
        block.setSample (0, 0, 0.7f);
        player.fillBuffer (block);
        EXPECT_TRUE (player.hasFinished());
        EXPECT_FALSE (player.isStillPlaying());
        EXPECT_FLOAT_EQ (block.getSample (0, 0), 0.7f); // the block is left alone
        EXPECT_TRUE (lines.all.isEmpty());
    }
}

TEST (ValidationPlayer, AChannelTheMeterLacksIsReportedAsAllChannelsWithAWarning)
{
    GeneratedAudioFile file (rate, 1, fileLength, GeneratedAudioFile::constant ({0.5f}));
    LevelBallistics levels (1, 0, false, false);
    CapturedLines lines;
    ValidationPlayer player (file.getFile(), 48000, &levels, 20, lines.sink(), waitingRun());
    // Index 1 asks for the second channel of a meter that has only one.
    player.setReportOptions (1, true, ReportedValues::with ({ReportedValues::averageMeterLevel}));
    juce::AudioBuffer<float> block (1, blockSize);
    player.fillBuffer (block);

    // The warning follows the five start lines and names the channel counted from 1, as in the
    // reports.
    EXPECT_EQ (lines.log[5], "[Validation - 00:00.000] WARNING: channel 2 does not exist, reporting all channels");
    // The fallback reports the one channel there is, at its floor of -113.02 + 20 = -93.02 dB
    // because no reading was set.
    EXPECT_EQ (lines.table, juce::StringArray ("\"timecode\"\t\"avg_1\"\t", "\"00:00.000\"\t-93.02\t"));
}
