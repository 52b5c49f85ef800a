// The audio path on the audio thread: after a prepare, processBlock allocates, locks, waits and makes
// no system call (counted on the calling thread only), outputs only finite samples for finite input, and
// recovers its meters from non-finite input. Every build variant and layout, every supported rate
// from 44.1 to 192 kHz, block sizes from 1 to 4096 and a block larger than announced.
#include <gtest/gtest.h>

#include "plugin/OrvaneAudioProcessor.h"
#include "support/OrvaneAudioProcessorTestAccess.h"
#include "support/GeneratedAudioFile.h"
#include "support/AllocationCounter.h"
#include "support/AudioThreadProbe.h"
#include "support/ProcessorFixtures.h"

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <thread>

using namespace orvane;
using ProcessorFixtures::prepare;
using Access = OrvaneAudioProcessorTestAccess;

namespace
{
using Set = juce::AudioChannelSet;

struct LayoutCase
{
    const OrvaneBuildVariant& variant;
    Set layout;
    const char* name;
};

std::vector<LayoutCase> allLayouts()
{
    const auto& stereo = OrvaneBuildVariant::stereo();
    const auto& surround = OrvaneBuildVariant::surround();
    return {{stereo, Set::mono(), "stereo build, mono"},
            {stereo, Set::stereo(), "stereo build, stereo"},
            {surround, Set::stereo(), "surround build, stereo"},
            {surround, Set::create5point0(), "surround build, 5.0"},
            {surround, Set::create5point1(), "surround build, 5.1"}};
}

std::unique_ptr<OrvaneAudioProcessor> makeProcessor (const LayoutCase& c)
{
    auto processor = std::make_unique<OrvaneAudioProcessor> (c.variant);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (c.layout);
    layout.outputBuses.add (c.layout);
    EXPECT_TRUE (processor->setBusesLayout (layout)) << c.name;
    return processor;
}

//==============================================================================
// Test signals, sample by sample from (channel, index in the stream).
using Signal = std::function<float (int channel, int index)>;

float noise (int channel, int index)
{
    // A fixed integer hash, uniform in [-1, 1): full-scale white noise, the same on every run.
    auto x = (juce::uint32) (index * 2654435761u) ^ (juce::uint32) (channel * 40503u + 0x9e3779b9u);
    x ^= x >> 15;
    x *= 0x2c1b3c6du;
    x ^= x >> 12;
    return (float)x / 2147483648.0f - 1.0f;
}

const Signal silence = [] (int, int)
{ return 0.0f; };
const Signal fullScaleNoise = noise;
const Signal denormals = [] (int channel, int index)
{ return (noise (channel, index) < 0.0f ? -1.0f : 1.0f) * FLT_MIN * 0.25f * (float)(1 + index % 7); };
const Signal extremes = [] (int channel, int index)
{ return ((index + channel) % 2 == 0) ? FLT_MAX : -FLT_MAX; };

constexpr double sineFrequencyHz = 997.0;
constexpr float sineAmplitude = 0.5f;

Signal sine (double sampleRate)
{
    return [sampleRate] (int, int index)
    { return sineAmplitude * (float)std::sin (2.0 * juce::MathConstants<double>::pi * sineFrequencyHz * index / sampleRate); };
}

//==============================================================================
/** Plays a stream of blocks through a processor and checks every call on the audio thread. */
struct StreamPlayer
{
    OrvaneAudioProcessor& processor;
    juce::String context;
    int position = 0;
    AudioThreadProbe::Activity activity{};
    int nonFiniteOutputs = 0;
    juce::MidiBuffer midi{};

    /** Plays numberOfSamples samples of signal in blocks of blockSize; audioThreadStep runs on the
        audio thread before each block (host automation arrives there). */
    void play (const Signal& signal, int numberOfSamples, int blockSize, bool expectFiniteOutput = true,
               const std::function<void()>& audioThreadStep = {})
    {
        const int channels = processor.getTotalNumInputChannels();
        juce::AudioBuffer<float> block (channels, blockSize);

        for (int done = 0; done < numberOfSamples; done += blockSize)
        {
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < blockSize; ++i)
                    block.setSample (c, i, signal (c, position + i));
            position += blockSize;

            {
                AudioThreadProbe::Scope audioThread;
                if (audioThreadStep)
                    audioThreadStep();
                processor.processBlock (block, midi);
                activity += audioThread.getActivity();
            }

            if (expectFiniteOutput)
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        nonFiniteOutputs += std::isfinite (block.getSample (c, i)) ? 0 : 1;
        }
    }

    /** Nothing allocated, locked, waited for, written, read or opened, and only finite output. */
    void expectRealtimeSafe() const
    {
        if (AudioThreadProbe::isCounting())
        {
            EXPECT_TRUE (activity.isQuiet()) << context << ": " << activity;
        }
        EXPECT_EQ (nonFiniteOutputs, 0) << context;
    }

    /** Nothing allocated or released, and only finite output. */
    void expectNoAllocations() const
    {
        if (AllocationCounter::isCounting())
        {
            EXPECT_EQ (activity.allocations, 0u) << context;
            EXPECT_EQ (activity.releases, 0u) << context;
        }
        EXPECT_EQ (nonFiniteOutputs, 0) << context;
    }
};

/** A prepared processor that keeps the FFT library loaded while a test creates and deletes others:
    the library, and the plans it has measured, would otherwise be unloaded with the last meter. */
std::unique_ptr<OrvaneAudioProcessor> keepFftLibraryLoaded()
{
    auto keeper = std::make_unique<OrvaneAudioProcessor> (OrvaneBuildVariant::surround());
    prepare (*keeper, 48000.0, 512);
    return keeper;
}

void setHostParameter (OrvaneAudioProcessor& processor, int index, float normalisedValue)
{
    // As the VST3 wrapper does with the automation of a block: through the host parameter object.
    processor.getParameters()[index]->setValue (normalisedValue);
}

constexpr int chunk = 1024;

// Five allocations and five releases, one of each kind; the volatile pointer keeps the compiler from
// eliding the pairs.
void allocateAndRelease()
{
    void* volatile pointer = new int (1);
    delete static_cast<int*> (pointer);
    pointer = new double[3];
    delete[] static_cast<double*> (pointer);
    pointer = new (std::nothrow) juce::int64 (2);
    delete static_cast<juce::int64*> (pointer);
    pointer = std::malloc (16);
    std::free (pointer);
    pointer = std::calloc (2, 8);
    std::free (pointer);
}
} // namespace

//==============================================================================
TEST (RealtimeSafety, AllocationCounterSeesOnlyTheGuardedThread)
{
    if (!AllocationCounter::isCounting())
        GTEST_SKIP() << "the sanitizer's allocator is in place of the counting one";

    std::atomic<int> stage{0};
    std::thread otherThread ([&stage]
                             {
                                 while (stage.load() != 1)
                                     std::this_thread::yield();
                                 allocateAndRelease();
                                 stage = 2; });

    const auto allocationsBefore = AllocationCounter::getNumberOfAllocations();
    const auto releasesBefore = AllocationCounter::getNumberOfReleases();
    allocateAndRelease();
    EXPECT_EQ (AllocationCounter::getNumberOfAllocations(), allocationsBefore);

    {
        AllocationCounter::ScopedAudioThread audioThread;
        EXPECT_TRUE (AllocationCounter::isAudioThread());
        allocateAndRelease();
        stage = 1; // the other thread allocates while this one is guarded: not counted
        while (stage.load() != 2)
            std::this_thread::yield();
    }

    otherThread.join();
    EXPECT_EQ (AllocationCounter::getNumberOfAllocations() - allocationsBefore, 5u);
    EXPECT_EQ (AllocationCounter::getNumberOfReleases() - releasesBefore, 5u);
    EXPECT_FALSE (AllocationCounter::isAudioThread());
}

TEST (RealtimeSafety, ProcessBlockAllocatesNothingAtEveryRateAndBlockSize)
{
    struct BlockCase
    {
        int announced, delivered;
    };
    const BlockCase blockCases[] = {{1, 1}, {7, 7}, {64, 64}, {511, 511}, {1024, 1024}, {4096, 4096}, {512, 4133}}; // the last: larger than announced, not a multiple of it
    const auto keeper = keepFftLibraryLoaded();

    for (const auto& layoutCase : allLayouts())
    {
        auto processor = makeProcessor (layoutCase);
        // As in a host: the chunk work spread over the blocks at a phase of the instance's own (the
        // other tests measure each chunk at once).
        processor->setSpreadsChunkWork (true);
        processor->setChunkPhase (333);

        for (double sampleRate : {44100.0, 48000.0, 96000.0, 192000.0})
            for (const auto& blocks : blockCases)
            {
                prepare (*processor, sampleRate, blocks.announced);
                StreamPlayer player{*processor,
                                    juce::String (layoutCase.name) + ", " + juce::String (sampleRate) + " Hz, blocks of " + juce::String (blocks.delivered) + " announced as " + juce::String (blocks.announced)};

                // Every signal fills more than a chunk, so each one reaches the meters.
                const int length = juce::jmax (chunk + 77, blocks.delivered);
                for (const auto* signal : {&silence, &fullScaleNoise, &denormals, &extremes, &fullScaleNoise, &silence})
                    player.play (*signal, length, blocks.delivered);

                player.expectRealtimeSafe();
                EXPECT_GE (Access::getTimePassed (*processor), (float)chunk / (float)sampleRate * 0.999f) << player.context;
            }
    }

    // Under a sanitizer the streams above have run for its checks, but allocations were not counted.
    if (!AllocationCounter::isCounting())
        GTEST_SKIP() << "allocations are not counted under a sanitizer";
}

TEST (RealtimeSafety, OptionsAndAutomationOnTheAudioThreadAllocateNothing)
{
    struct StreamCase
    {
        double sampleRate;
        int blockSize;
    };

    const auto keeper = keepFftLibraryLoaded();

    for (const auto& layoutCase : allLayouts())
        for (const auto& stream : {StreamCase{48000.0, 64}, StreamCase{192000.0, 4096}, StreamCase{44100.0, 7}})
        {
            auto processor = makeProcessor (layoutCase);
            prepare (*processor, stream.sampleRate, stream.blockSize);
            StreamPlayer player{*processor, juce::String (layoutCase.name) + ", " + juce::String (stream.sampleRate) + " Hz, blocks of " + juce::String (stream.blockSize)};

            // Each step changes host parameters on the audio thread before its first block, then plays
            // a chunk and a half of noise with the options in force (the ramps of dim and mute included).
            const std::pair<int, float> steps[][2] = {
                {{OrvaneParameters::monoInput, 1.0f}, {-1, 0.0f}},
                {{OrvaneParameters::monoInput, 0.0f}, {OrvaneParameters::flipChannels, 1.0f}},
                {{OrvaneParameters::dimOutput, 1.0f}, {OrvaneParameters::averagingAlgorithm, 1.0f}},
                {{OrvaneParameters::muteOutput, 1.0f}, {OrvaneParameters::monoInput, 1.0f}},
                {{OrvaneParameters::muteOutput, 0.0f}, {OrvaneParameters::averagingAlgorithm, 0.0f}},
                {{OrvaneParameters::dimOutput, 0.0f}, {OrvaneParameters::flipChannels, 0.0f}},
                {{OrvaneParameters::averagingAlgorithm, 1.0f}, {OrvaneParameters::monoInput, 0.0f}},
            };

            // The host's audio thread is never the message thread (on which a parameter change may
            // act on the meter state at once): the stream plays on a thread of its own.
            std::thread audioThread ([&]
                                     {
            for (const auto& step : steps)
            {
                bool applied = false;
                player.play (fullScaleNoise, chunk + chunk / 2, stream.blockSize, true,
                             [&]
                             {
                                 if (applied)
                                     return;
                                 applied = true;
                                 for (const auto& [index, value] : step)
                                     if (index >= 0)
                                         setHostParameter (*processor, index, value);
                             });
            }

            // An algorithm change requested from another thread while the stream runs.
            Access::changeMeterAlgorithm (*processor, 0);
            player.play (fullScaleNoise, chunk * 2, stream.blockSize); });
            audioThread.join();

            player.expectRealtimeSafe();
            ASSERT_NE (Access::getLevels (*processor), nullptr);
            EXPECT_EQ (Access::getLevels (*processor)->getAverageAlgorithm(), 0) << player.context;
        }
}

//==============================================================================
namespace
{
/** The steady readings of the test sine (amplitude 0.5 on every channel, L = R), from arithmetic. */
struct SineReadings
{
    float peakDb;       // 20 log10 (0.5)
    float rmsAverageDb; // RMS of the sine (0.5 / sqrt 2) in dB plus the sine's 3.01 dB correction
    float loudnessDb;   // 10 log10 (sum of weight * mean square) over the layout; K-weighting is 0 dB at 1 kHz
};

SineReadings expectedSineReadings (const Set& layout)
{
    const float meanSquare = sineAmplitude * sineAmplitude / 2.0f;
    float weights = 0.0f;
    for (int c = 0; c < layout.size(); ++c)
    {
        const auto type = layout.getTypeOfChannel (c);
        weights += type == Set::LFE ? 0.0f : (type == Set::leftSurround || type == Set::rightSurround) ? 1.41f
                                                                                                       : 1.0f;
    }
    const float peakDb = 20.0f * std::log10 (sineAmplitude);
    return {peakDb, 10.0f * std::log10 (meanSquare) + 3.0103f, 10.0f * std::log10 (weights * meanSquare)};
}
} // namespace

TEST (RealtimeSafety, NaNOrExtremeInputDoesNotPoisonTheMetersOrTheOutput)
{
    // NaNs or samples of +-FLT_MAX in one chunk (a broken host or plug-in before us) show in the
    // readings of the chunks that hold them; once they have passed out of the filters the average,
    // stereo and correlation meters read the signal again, and the output options (mono mix, dim)
    // go on producing finite samples. After NaNs the peak meters read the signal too; after +-FLT_MAX
    // they fall from +770 dB at their fall rate, as after any overload, and stay numbers.
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    const auto wave = sine (sampleRate);

    struct Disturbance
    {
        const char* name;
        Signal signal;
        bool peaksReadTheSignalAfterwards;
    };
    const Disturbance disturbances[] = {
        {"NaN",
         [&wave] (int channel, int index)
         { return index % 97 == 3 ? std::numeric_limits<float>::quiet_NaN() : wave (channel, index); },
         true},
        {"+-FLT_MAX", extremes, false},
    };

    struct OptionCase
    {
        int algorithm;
        bool monoAndDim;
    };
    const auto keeper = keepFftLibraryLoaded();

    for (const auto& disturbance : disturbances)
        for (const auto& layoutCase : allLayouts())
            for (const auto& option : {OptionCase{0, false}, OptionCase{1, false}, OptionCase{0, true}, OptionCase{1, true}})
            {
                auto processor = makeProcessor (layoutCase);
                prepare (*processor, sampleRate, blockSize);
                setHostParameter (*processor, OrvaneParameters::averagingAlgorithm, (float)option.algorithm);
                if (option.monoAndDim)
                {
                    setHostParameter (*processor, OrvaneParameters::monoInput, 1.0f);
                    setHostParameter (*processor, OrvaneParameters::dimOutput, 1.0f);
                }

                StreamPlayer player{*processor, juce::String (disturbance.name) + ", " + layoutCase.name + ", algorithm " + juce::String (option.algorithm) + (option.monoAndDim ? ", mono and dim" : "")};

                player.play (wave, chunk * 4, blockSize);
                player.play (disturbance.signal, chunk, blockSize, false);
                // The disturbance leaves the ring buffer in the next chunk; then only the sine plays.
                player.play (wave, chunk * 2, blockSize, false);
                player.play (wave, (int)sampleRate * 2, blockSize);

                player.expectRealtimeSafe();

                const auto levels = Access::getLevels (*processor);
                ASSERT_NE (levels, nullptr);
                const auto expected = expectedSineReadings (layoutCase.layout);
                const int channels = processor->getTotalNumInputChannels();
                const int measured = option.algorithm == 1 ? 1 : channels; // BS.1770 combines into channel 0

                for (int c = 0; c < measured; ++c)
                {
                    SCOPED_TRACE (player.context + ", channel " + juce::String (c + 1));
                    EXPECT_NEAR (levels->getAverageMeterLevel (c), option.algorithm == 1 ? expected.loudnessDb : expected.rmsAverageDb, 0.2f);
                    if (disturbance.peaksReadTheSignalAfterwards)
                    {
                        EXPECT_NEAR (levels->getPeakMeterLevel (c), expected.peakDb, 0.05f);
                        EXPECT_NEAR (levels->getTruePeakMeterLevel (c), expected.peakDb, 0.2f);
                    }
                    for (float reading : {levels->getPeakMeterLevel (c), levels->getTruePeakMeterLevel (c), levels->getPeakMeterPeakLevel (c),
                                          levels->getMaximumPeakLevel (c), levels->getMaximumTruePeakLevel (c)})
                        EXPECT_TRUE (std::isfinite (reading)) << reading;
                }

                if (channels == 2)
                {
                    EXPECT_NEAR (levels->getStereoMeterValue(), 0.0f, 0.01f) << player.context;
                    EXPECT_NEAR (levels->getPhaseCorrelation(), 1.0f, 0.01f) << player.context;
                }
            }
}

TEST (RealtimeSafety, ValidationRunAllocatesNothingOnTheAudioThread)
{
    // While a run plays, the player replaces every block with the next samples of its file: the file
    // read is all the run adds on the audio thread (no report chosen, so no report text is written).
    constexpr double sampleRate = 48000.0;
    const auto keeper = keepFftLibraryLoaded();

    for (const auto& layoutCase : allLayouts())
    {
        const int channels = layoutCase.layout.size();
        const GeneratedAudioFile file (sampleRate, channels, (juce::int64)sampleRate * 3,
                                       GeneratedAudioFile::sine (sineFrequencyHz, sampleRate, sineAmplitude));

        for (int blockSize : {1, 511, 4096})
        {
            auto processor = makeProcessor (layoutCase);
            processor->setValidationErrorBoxAllowed (false);
            processor->setValidationLineSink ([] (const juce::String&, bool) {});
            prepare (*processor, sampleRate, blockSize);
            processor->startValidation (file.getFile(), -1, false, ReportedValues::none());
            ASSERT_TRUE (processor->isValidating()) << layoutCase.name;

            StreamPlayer player{*processor, juce::String (layoutCase.name) + ", validation run, blocks of " + juce::String (blockSize)};
            player.play (silence, (int)sampleRate * 3 / 2, blockSize);
            player.expectNoAllocations();

            // The meters measured the file, not the silent host input.
            const auto levels = Access::getLevels (*processor);
            ASSERT_NE (levels, nullptr);
            EXPECT_NEAR (levels->getPeakMeterLevel (0), 20.0f * std::log10 (sineAmplitude), 0.05f) << player.context;
            processor->stopValidation();
        }
    }
}
