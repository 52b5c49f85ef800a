#include <gtest/gtest.h>

#include "plugin/OrvaneAudioProcessor.h"
#include "support/OrvaneAudioProcessorTestAccess.h"
#include "support/GeneratedAudioFile.h"

#include <mutex>
#include <sstream>
#include <thread>

using namespace orvane;
using Access = OrvaneAudioProcessorTestAccess;

namespace
{
/** Records the action messages a processor sends, once the message loop has delivered them. */
struct MessageRecorder : juce::ActionListener
{
    explicit MessageRecorder (OrvaneAudioProcessor& p) :
        processor (p) { processor.addActionListener (this); }
    ~MessageRecorder() override { processor.removeActionListener (this); }

    void actionListenerCallback (const juce::String& message) override
    {
        if (message.startsWith ("V"))
            messages.add (message);
    }

    juce::StringArray delivered()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
        return messages;
    }

    OrvaneAudioProcessor& processor;
    juce::StringArray messages;
};

/** Everything written to the debug output while it exists. */
struct DebugOutputCapture
{
    DebugOutputCapture() :
        previous (std::cerr.rdbuf (text.rdbuf())) {}
    ~DebugOutputCapture() { std::cerr.rdbuf (previous); }
    int count (const juce::String& part) const
    {
        const juce::String all (text.str());
        int n = 0;
        for (int i = all.indexOf (part); i >= 0; i = all.indexOf (i + 1, part))
            ++n;
        return n;
    }
    std::stringstream text;
    std::streambuf* previous;
};

/** The player's lines, safe to collect from the message and the audio thread at once. */
struct PlayerLines
{
    ValidationPlayer::LineSink sink()
    {
        return [this] (const juce::String& line, bool)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            lines.add (line);
        };
    }
    juce::StringArray get()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return lines;
    }
    int count (const juce::String& text)
    {
        int n = 0;
        for (const auto& line : get())
            n += line.contains (text) ? 1 : 0;
        return n;
    }
    std::mutex mutex;
    juce::StringArray lines;
};

struct Fixture
{
    explicit Fixture (double rate = 48000.0, int block = 512) :
        blockSize (block), buffer (2, block)
    {
        processor.setValidationErrorBoxAllowed (false);
        processor.setValidationLineSink (lines.sink());
        // The tests play faster than real time: the run waits for its reader and writer.
        processor.setValidationWaitsForThreads (true);
        processor.setParameter (1, 0.0f); // RMS: per-channel readings
        prepare (rate);
    }

    /** Prepares as a host does: the rate and block size first, then prepareToPlay. */
    void prepare (double rate)
    {
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
    }

    /** Plays blocks of ones (which the file replaces) until the run ends; returns the blocks played. */
    int playToEnd (int maximumBlocks = 100000)
    {
        int blocks = 0;
        while (processor.isValidating() && blocks < maximumBlocks)
        {
            processBlockOfOnes();
            ++blocks;
        }
        return blocks;
    }

    void processBlockOfOnes()
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, blockSize);
        processor.processBlock (buffer, midi);
    }

    void startPeakReport (const juce::File& file)
    {
        processor.startValidation (file, -1, false, ReportedValues::with ({ReportedValues::peakMeterLevel}));
    }

    PlayerLines lines;
    OrvaneAudioProcessor processor{OrvaneBuildVariant::stereo()};
    int blockSize;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};
} // namespace

//==============================================================================
TEST (ValidationControl, StartBeforeTheFirstPrepareIsRefusedWithALogLine)
{
    GeneratedAudioFile file (48000.0, 2, 4800, GeneratedAudioFile::constant ({0.5f}));
    OrvaneAudioProcessor processor (OrvaneBuildVariant::stereo());
    MessageRecorder recorder (processor);
    DebugOutputCapture output;

    processor.startValidation (file.getFile(), -1, false, ReportedValues::with ({ReportedValues::averageMeterLevel, ReportedValues::peakMeterLevel}));
    EXPECT_FALSE (processor.isValidating());
    EXPECT_EQ (output.count ("[Orvane] WARNING: validation not started"), 1);
    EXPECT_EQ (output.count ("[Validation - "), 0);
    EXPECT_EQ (recorder.delivered(), juce::StringArray ("V-"));
}

TEST (ValidationControl, ARunReplacesTheInputReportsAndEndsTwentySecondsAfterTheFile)
{
    // A 10-second file plays for 30 seconds in all: 30 s = 2812.5 blocks of 512 at 48 kHz, so the
    // 2813th block is the last one played and the 2814th finds the run at its end.
    GeneratedAudioFile file (48000.0, 2, 480000, GeneratedAudioFile::constant ({0.5f, 0.25f}));
    Fixture fixture;
    MessageRecorder recorder (fixture.processor);
    fixture.startPeakReport (file.getFile());
    EXPECT_TRUE (fixture.processor.isValidating());
    EXPECT_EQ (recorder.delivered(), juce::StringArray ("V+"));

    // The output is the file, delayed by 1024 samples; the host's ones never reach the meter.
    for (int block = 0; block < 3; ++block)
        fixture.processBlockOfOnes();
    EXPECT_FLOAT_EQ (fixture.buffer.getSample (0, 0), 0.5f);
    EXPECT_FLOAT_EQ (fixture.buffer.getSample (1, 511), 0.25f);

    EXPECT_EQ (3 + fixture.playToEnd(), 2814);
    EXPECT_EQ (recorder.delivered(), juce::StringArray ("V+", "V-"));

    const auto lines = fixture.lines.get();
    EXPECT_EQ (fixture.lines.count ("Stopping validation ..."), 1);
    EXPECT_EQ (lines[lines.size() - 1], "[Validation - 00:30.005] Stopping validation ...");
    // Report 3 follows the first chunk: the peaks of 0.5 and 0.25 in K-20.
    EXPECT_EQ (lines[5 + 2 * 3], "[Validation - 00:00.021] K-20 peak (ch. 1):       +13.98 dB");
    EXPECT_EQ (lines[5 + 2 * 3 + 1], "[Validation - 00:00.021] K-20 peak (ch. 2):       +7.96 dB");
}

TEST (ValidationControl, SampleRateMismatchShowsTheErrorOnceAndSendsOnlyVMinus)
{
    GeneratedAudioFile file (44100.0, 2, 4410, GeneratedAudioFile::constant ({0.5f}));
    Fixture fixture (48000.0);
    MessageRecorder recorder (fixture.processor);
    DebugOutputCapture output;

    fixture.startPeakReport (file.getFile());
    EXPECT_FALSE (fixture.processor.isValidating());
    EXPECT_EQ (output.count ("Validation error: Sample rates of host and validation file do not match."), 1);
    EXPECT_EQ (recorder.delivered(), juce::StringArray ("V-"));
    EXPECT_EQ (fixture.lines.count ("WARNING: sample rate mismatch (host: 48000 Hz)!"), 1);
    EXPECT_EQ (fixture.lines.count ("Stopping validation ..."), 1);

    // The host's input is measured again.
    fixture.processBlockOfOnes();
    fixture.processBlockOfOnes();
    fixture.processBlockOfOnes();
    EXPECT_FLOAT_EQ (fixture.buffer.getSample (0, 0), 1.0f);
}

TEST (ValidationControl, StopWithoutARunResetsTheMetersAndSendsVMinus)
{
    Fixture fixture;
    MessageRecorder recorder (fixture.processor);
    for (int i = 0; i < 4; ++i)
        fixture.processBlockOfOnes();
    ASSERT_GT (Access::getLevels (fixture.processor)->getMaximumPeakLevel (0), -1.0f);

    fixture.processor.stopValidation();
    EXPECT_FLOAT_EQ (Access::getLevels (fixture.processor)->getMaximumPeakLevel (0), LevelBallistics::getMeterMinimumDecibel());
    EXPECT_EQ (recorder.delivered(), juce::StringArray ("V-"));
}

TEST (ValidationControl, SilencedInputFallsSilentAfterTheDelayAndPrepareClearsTheFlag)
{
    Fixture fixture;
    fixture.processor.silenceInput (true);
    fixture.processBlockOfOnes();
    fixture.processBlockOfOnes();
    fixture.processBlockOfOnes();
    EXPECT_EQ (fixture.buffer.getMagnitude (0, 0, fixture.blockSize), 0.0f);
    EXPECT_FLOAT_EQ (Access::getLevels (fixture.processor)->getPeakMeterLevel (0), LevelBallistics::getMeterMinimumDecibel());

    fixture.prepare (48000.0);
    EXPECT_FALSE (Access::isInputSilenced (fixture.processor));
    fixture.processor.silenceInput (true);
    GeneratedAudioFile file (48000.0, 2, 4800, GeneratedAudioFile::constant ({0.5f}));
    fixture.startPeakReport (file.getFile());
    EXPECT_FALSE (Access::isInputSilenced (fixture.processor)); // a run clears it too
}

TEST (ValidationControl, HostBlocksWhileTheFileOpensStaySilencedAndNeverReachTheNewRunsReadings)
{
    // The validation window silences the input; its Validate starts the run. Blocks the audio thread
    // processes while the player opens its file are the host's (ones here), not the file's: they must
    // stay silenced, or the run's maxima would be the host's audio.
    GeneratedAudioFile file (48000.0, 2, 4800, GeneratedAudioFile::constant ({0.25f}));
    Fixture fixture;
    for (int i = 0; i < 4; ++i)
        fixture.processBlockOfOnes();
    fixture.processor.silenceInput (true);
    fixture.processor.setValidationLineSink ([&fixture] (const juce::String& line, bool)
                                             {
                                                 if (line.endsWith ("Starting validation ..."))
                                                     for (int i = 0; i < 2; ++i)
                                                         fixture.processBlockOfOnes(); });
    fixture.startPeakReport (file.getFile());
    ASSERT_TRUE (fixture.processor.isValidating());
    EXPECT_FALSE (Access::isInputSilenced (fixture.processor));
    EXPECT_FLOAT_EQ (Access::getLevels (fixture.processor)->getMaximumPeakLevel (0), LevelBallistics::getMeterMinimumDecibel());

    for (int i = 0; i < 4; ++i)
        fixture.processBlockOfOnes();
    EXPECT_NEAR (Access::getLevels (fixture.processor)->getMaximumPeakLevel (0), -12.04f, 0.01f) << "the file's 0.25";
}

TEST (ValidationControl, MeteringModeChangeDuringARunChangesLaterReports)
{
    GeneratedAudioFile file (48000.0, 2, 48000, GeneratedAudioFile::constant ({0.5f, 0.25f}));
    Fixture fixture;
    fixture.processor.startValidation (file.getFile(), 0, false, ReportedValues::with ({ReportedValues::peakMeterLevel}));
    for (int i = 0; i < 3; ++i)
        fixture.processBlockOfOnes();
    fixture.processor.setParameter (0, 2.0f / 3.0f); // K-14
    fixture.processBlockOfOnes();
    fixture.processor.setParameter (0, 0.0f); // Normal
    fixture.processBlockOfOnes();

    const auto lines = fixture.lines.get();
    EXPECT_EQ (lines[5 + 2 * 2], "[Validation - 00:00.021] K-20 peak (ch. 1):       +13.98 dB");
    EXPECT_EQ (lines[5 + 2 * 3], "[Validation - 00:00.032] K-14 peak (ch. 1):       +7.98 dB");
    EXPECT_EQ (lines[5 + 2 * 4], "[Validation - 00:00.043] NORM peak (ch. 1):       -6.02 dB");
}

TEST (ValidationControl, PrepareDuringARunKeepsItWithTheNewMeterStateOrEndsItWhenTheRateChanges)
{
    GeneratedAudioFile file (48000.0, 2, 48000, GeneratedAudioFile::constant ({0.5f, 0.25f}));
    Fixture fixture;
    MessageRecorder recorder (fixture.processor);
    fixture.startPeakReport (file.getFile());
    for (int i = 0; i < 4; ++i)
        fixture.processBlockOfOnes();

    // Release and prepare again at the same rate: the run goes on, reporting from the new state.
    fixture.processor.releaseResources();
    fixture.processBlockOfOnes(); // no ring buffer: the block is silenced and the player not asked
    fixture.prepare (48000.0);
    EXPECT_TRUE (fixture.processor.isValidating());
    fixture.processBlockOfOnes();
    auto lines = fixture.lines.get();
    EXPECT_EQ (lines[lines.size() - 3], "[Validation - 00:00.043] K-20 peak (ch. 1):       -93.02 dB");

    // Another rate ends the run at its next block, with one stop line.
    fixture.prepare (96000.0);
    fixture.processBlockOfOnes();
    EXPECT_FALSE (fixture.processor.isValidating());
    EXPECT_EQ (fixture.lines.count ("WARNING: the host changed its channel layout or sample rate (96000 Hz)!"), 1);
    EXPECT_EQ (fixture.lines.count ("Stopping validation ..."), 1);
    EXPECT_EQ (recorder.delivered(), juce::StringArray ("V+", "V-"));
}

TEST (ValidationControl, UnreadableFileIsLoggedAndTheRunEndsAtTheNextPoll)
{
    GeneratedAudioFile file (48000.0, 2, 10, GeneratedAudioFile::constant ({0.5f}));
    const auto notAudio = file.getFolder().getChildFile ("notes.wav");
    notAudio.replaceWithText ("not audio");
    Fixture fixture;
    MessageRecorder recorder (fixture.processor);
    DebugOutputCapture output;

    fixture.startPeakReport (notAudio);
    EXPECT_EQ (output.count ("[Orvane] WARNING: validation file \"" + notAudio.getFullPathName() + "\" cannot be read"), 1);
    EXPECT_FALSE (fixture.processor.isValidating());
    EXPECT_EQ (recorder.delivered(), juce::StringArray ("V+", "V-"));
    EXPECT_TRUE (fixture.lines.get().isEmpty());
}

// The audio thread plays blocks while the message thread starts, polls, stops and restarts runs and
// changes the metering mode (the ThreadSanitizer build checks every access).
TEST (ValidationControl, MessageThreadStopsAndRestartsRunsWhileTheAudioThreadPlays)
{
    GeneratedAudioFile file (48000.0, 2, 9600, GeneratedAudioFile::constant ({0.5f, 0.25f}));
    Fixture fixture;
    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};

    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> block (2, 512);
                           juce::MidiBuffer midi;
                           while (! done)
                           {
                               block.clear();
                               fixture.processor.processBlock (block, midi);
                               ++blocks;
                           } });

    constexpr int runs = 100;
    for (int run = 0; run < runs; ++run)
    {
        fixture.processor.startValidation (file.getFile(), run % 3 - 1, run % 2 == 0, ReportedValues::every());
        for (int poll = 0; poll < 5; ++poll)
        {
            EXPECT_TRUE (fixture.processor.isValidating());
            fixture.processor.setParameter (0, (float)((run + poll) % 4) / 3.0f);
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
        if (run % 4 == 0)
            fixture.processor.stopValidation();
    }
    fixture.processor.stopValidation();
    done = true;
    audio.join();

    EXPECT_EQ (fixture.lines.count ("Starting validation ..."), runs);
    EXPECT_EQ (fixture.lines.count ("Stopping validation ..."), runs);
    EXPECT_GT (blocks.load(), 0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10); // deliver what the run queued
}
