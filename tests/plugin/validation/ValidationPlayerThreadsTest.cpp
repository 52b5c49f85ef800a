// The player's file reader and report writer: in a host the audio thread never waits for them and
// never loses a frame or a line without a word; a file plays for the length it holds.
#include <gtest/gtest.h>

#include "plugin/OrvaneAudioProcessor.h"
#include "plugin/engine/LevelBallistics.h"
#include "support/ValidationAudioFileFixtures.h"
#include "plugin/validation/ValidationPlayer.h"
#include "support/GeneratedAudioFile.h"
#include "support/AudioThreadProbe.h"

#include <mutex>
#include <thread>

using namespace orvane;

namespace
{
/** Lines from any thread; read them once the player is gone. */
struct Lines
{
    ValidationPlayer::LineSink sink()
    {
        return [this] (const juce::String& line, bool)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            all.add (line);
        };
    }
    int count (const juce::String& part)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        int n = 0;
        for (const auto& line : all)
            n += line.contains (part) ? 1 : 0;
        return n;
    }
    std::mutex mutex;
    juce::StringArray all;
};
} // namespace

TEST (ValidationPlayerThreads, AHeaderClaimingMoreThanTheFileHoldsPlaysWhatItHoldsWithAWarning)
{
    // 2048 frames held, 2^31 - 1 claimed: the run is 2048 frames + 20 s = 962048 frames at 48 kHz,
    // 2005 blocks of 480 (2004 blocks are 961920 frames), so the stop line reads 2005 * 480 / 48000 s.
    const GeneratedAudioFile scratch (48000.0, 1, 1, GeneratedAudioFile::constant ({0.0f}));
    const auto file = scratch.getFolder().getChildFile ("claims.wav");
    const auto bytes = ValidationAudioFileFixtures::wav (1, 16, 1, 48000, 2147483647u, 2048, 0.5);
    file.replaceWithData (bytes.getData(), bytes.getSize());

    LevelBallistics levels (1, 0, false, false);
    Lines lines;
    int played = 0;
    {
        ValidationPlayer player (file, 48000, &levels, 20, lines.sink(), ValidationPlayer::Options{true});
        player.setReportOptions (-1, false, ReportedValues::with ({ReportedValues::peakMeterLevel}));
        juce::AudioBuffer<float> block (1, 480);
        while (player.isStillPlaying() && played < 3000)
        {
            player.fillBuffer (block);
            ++played;
        }
    }
    EXPECT_EQ (played, 2005);
    EXPECT_EQ (lines.count ("WARNING: the WAV header claims 2147483647 frames"), 1);
    EXPECT_EQ (lines.all[lines.all.size() - 1], "[Validation - 00:20.050] Stopping validation ...");
}

TEST (ValidationPlayerThreads, AReaderThatFallsBehindGivesSilenceAndAWarningButNeverSkipsAFrame)
{
    // A read-ahead of 256 frames cannot fill a block of 512: every block of the file underruns. The
    // blocks come a millisecond apart until the file is out, so that the reader (which looks for
    // room every 20 ms) gets through it.
    constexpr int fileFrames = 4800;
    const GeneratedAudioFile file (
        48000.0, 2, fileFrames, [] (int, juce::int64 i)
        { return (float)(i + 1) / 8192.0f; },
        true);
    LevelBallistics levels (2, 0, false, false);
    Lines lines;
    std::vector<float> fileFramesOut;
    juce::int64 framesPlayed = 0;
    {
        ValidationPlayer::Options options;
        options.readAheadFrames = 256;
        ValidationPlayer player (file.getFile(), 48000, &levels, 20, lines.sink(), options);
        player.setReportOptions (-1, false, ReportedValues::with ({ReportedValues::peakMeterLevel}));
        juce::AudioBuffer<float> block (2, 512);
        const auto giveUp = juce::Time::getMillisecondCounter() + 20000;
        while (player.isStillPlaying() && juce::Time::getMillisecondCounter() < giveUp)
        {
            if (fileFramesOut.size() < (size_t)fileFrames)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            player.fillBuffer (block);
            framesPlayed += block.getNumSamples();
            for (int i = 0; i < block.getNumSamples(); ++i)
                if (block.getSample (0, i) != 0.0f)
                    fileFramesOut.push_back (block.getSample (0, i));
        }
    }

    ASSERT_EQ (fileFramesOut.size(), (size_t)fileFrames);
    for (int i = 0; i < fileFrames; ++i)
        ASSERT_EQ (fileFramesOut[(size_t)i], (float)(i + 1) / 8192.0f) << "frame " << i;

    const int warnings = lines.count ("WARNING: the file could not be read fast enough");
    EXPECT_GE (warnings, fileFrames / 512);
    // The silence played in place of the file makes the run that much longer than file + 20 s.
    EXPECT_GT (framesPlayed - (fileFrames + 20 * 48000), 512);
    EXPECT_EQ (lines.count ("Stopping validation ..."), 1);
}

TEST (ValidationPlayerThreads, ReportsAWriterCouldNotTakeAreCountedInAWarning)
{
    // The writer is held inside its first report line while 20 reports come; its FIFO holds 4.
    const GeneratedAudioFile file (48000.0, 2, 48000, GeneratedAudioFile::constant ({0.5f}));
    LevelBallistics levels (2, 0, false, false);
    std::atomic<bool> hold{true};
    Lines lines;
    const auto record = lines.sink();
    {
        ValidationPlayer::Options options;
        options.queuedReports = 4;
        ValidationPlayer player (
            file.getFile(), 48000, &levels, 20, [&] (const juce::String& line, bool table)
            {
                                     while (line.contains ("peak (ch. 1)") && hold)
                                         std::this_thread::yield();
                                     record (line, table); },
            options);
        player.setReportOptions (-1, false, ReportedValues::with ({ReportedValues::peakMeterLevel}));
        juce::AudioBuffer<float> block (2, 480);
        for (int i = 0; i < 20; ++i)
            player.fillBuffer (block);
        hold = false;
    }
    EXPECT_EQ (lines.count ("WARNING: 16 report(s) from here on lost: the report writer fell behind"), 1);
    EXPECT_EQ (lines.count ("peak (ch. 1)"), 4);
    EXPECT_EQ (lines.all[lines.all.size() - 1], "[Validation - 00:00.200] Stopping validation ...");
}

TEST (ValidationPlayerThreads, ARunWithEveryValueInBothFormsIsQuietOnTheAudioThread)
{
    if (!AudioThreadProbe::isCounting())
        GTEST_SKIP() << "the probe does not count in this build";

    // Each form once, on a stereo and on a 5.1 layout.
    struct RunCase
    {
        const OrvaneBuildVariant& variant;
        juce::AudioChannelSet layout;
        bool csv;
    };
    const RunCase cases[] = {{OrvaneBuildVariant::stereo(), juce::AudioChannelSet::stereo(), false},
                             {OrvaneBuildVariant::surround(), juce::AudioChannelSet::create5point1(), true}};
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    for (const auto& runCase : cases)
    {
        // Three seconds, within the read-ahead: the blocks come faster than real time, and a longer
        // file would outrun the reader (silence in its place, and a longer run).
        const int channels = runCase.layout.size();
        const GeneratedAudioFile file (rate, channels, (juce::int64)rate * 3, GeneratedAudioFile::sine (997.0, rate, 0.5f));

        Lines lines; // outlives the processor, whose player writes to it until it is gone
        OrvaneAudioProcessor processor (runCase.variant);
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (runCase.layout);
        buses.outputBuses.add (runCase.layout);
        ASSERT_TRUE (processor.setBusesLayout (buses));
        processor.setValidationErrorBoxAllowed (false);
        processor.setValidationLineSink (lines.sink());
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
        processor.startValidation (file.getFile(), -1, runCase.csv, ReportedValues::every());
        ASSERT_TRUE (processor.isValidating());

        // The whole run, file and 20-second tail, and the block that finds its end.
        juce::AudioBuffer<float> buffer (channels, blockSize);
        juce::MidiBuffer midi;
        const int blocks = (int)((3.0 + 20.0) * rate) / blockSize + 2;
        AudioThreadProbe::Activity activity;
        {
            AudioThreadProbe::Scope scope;
            for (int i = 0; i < blocks; ++i)
                processor.processBlock (buffer, midi);
            activity = scope.getActivity();
        }
        EXPECT_TRUE (activity.isQuiet()) << channels << " channels, " << (runCase.csv ? "CSV" : "readable") << ": " << activity;

        EXPECT_FALSE (processor.isValidating());
        EXPECT_EQ (lines.count ("Stopping validation ..."), 1);
        EXPECT_GT (lines.count (runCase.csv ? "\t+1.00\t" : "Phase correlation:"), 0);
        processor.releaseResources();
    }
}
