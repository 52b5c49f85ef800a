// The processor's chunk work spread over the host's blocks: at any chunk phase and block size the
// output stays the input delayed by exactly 1024 samples, and the readings published are those of
// measuring each chunk (the phase's silence, then the input, in chunks of 1024) at once; validation
// reports do not change.
#include <gtest/gtest.h>

#include "plugin/OrvaneAudioProcessor.h"
#include "support/OrvaneAudioProcessorTestAccess.h"
#include "support/GeneratedAudioFile.h"

#include <limits>
#include <mutex>
#include <set>

using namespace orvane;
using Access = OrvaneAudioProcessorTestAccess;

namespace
{
// Samples per measured chunk, and also the delay expected of the output.
constexpr int chunk = 1024;
constexpr double sampleRate = 48000.0;

// Called after the phase, spreading and averaging settings are made, so that they are in place
// when processing is prepared.
void prepare (OrvaneAudioProcessor& processor, int blockSize)
{
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

/** Noise at about -12 dBFS with an overflow every 397 samples and a NaN every 4099, per channel
    different. */
float inputSample (int channel, int index)
{
    // Tested first, so a NaN wins where an overflow would fall on the same index. All channels get
    // it at 4098, 8197, 12296 and so on.
    if (index % 4099 == 4098)
        return std::numeric_limits<float>::quiet_NaN();
    // The shift by 31 per channel keeps the overflows apart: channel 0 has them at 0 and 397,
    // channel 1 at 366 and 763.
    if ((index + 31 * channel) % 397 == 0)
        return channel % 2 == 0 ? 1.5f : -1.2f;
    // A hash of index and channel instead of a running generator: any sample can be computed again
    // on its own, which the delay check and the reference rely on. Unsigned overflow wraps by
    // definition.
    juce::uint32 x = (juce::uint32)index * 2654435761u + (juce::uint32)channel * 40503u;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    // The low 24 bits divided by 2^23 give 0 to just under 2, so the result lies from -0.5 to just
    // under 0.5 and plain noise never counts as an overflow.
    return 0.5f * ((float)(x & 0xffffff) / (float)0x800000 - 1.0f);
}

/** What a published chunk reads, per channel and for the stereo pair. */
struct Readings
{
    std::vector<float> peak, rms, average, truePeak;
    std::vector<int> overflows;
    float correlation = 0, stereo = 0;

    // Exact comparison without tolerance. A NaN in any reading makes the two unequal, even if both
    // have it.
    bool operator== (const Readings& other) const
    {
        return peak == other.peak && rms == other.rms && average == other.average && truePeak == other.truePeak && overflows == other.overflows && correlation == other.correlation && stereo == other.stereo;
    }
};

// Copies the values out, so a chunk's readings can be kept while the same analyser measures the
// next one.
template <typename Source>
Readings readingsOf (const Source& source, int channels)
{
    Readings r;
    for (int c = 0; c < channels; ++c)
    {
        r.peak.push_back (source.getPeakLevels()[c]);
        r.rms.push_back (source.getRmsLevels()[c]);
        r.average.push_back (source.getAverageLevels()[c]);
        r.truePeak.push_back (source.getTruePeakLevels()[c]);
        r.overflows.push_back (source.getOverflowCounts()[c]);
    }
    r.correlation = source.getChunkPhaseCorrelation();
    r.stereo = source.getChunkStereoMeterValue();
    return r;
}

struct SpreadCase
{
    int phase, blockSize;
    bool surround, loudness;
};

// GoogleTest finds this by its name and uses it to describe the parameter of a failing case.
void PrintTo (const SpreadCase& c, std::ostream* stream)
{
    *stream << (c.surround ? "5.1" : "stereo") << (c.loudness ? " ITU" : " RMS") << ", phase "
            << c.phase << ", blocks of " << c.blockSize;
}

class SpreadChunkWork : public ::testing::TestWithParam<SpreadCase>
{
};
} // namespace

TEST_P (SpreadChunkWork, DelayIs1024AndEveryChunkReadsAsMeasuredAtOnce)
{
    const auto c = GetParam();
    OrvaneAudioProcessor processor (c.surround ? OrvaneBuildVariant::surround() : OrvaneBuildVariant::stereo());
    processor.setSpreadsChunkWork (true);
    processor.setChunkPhase (c.phase);
    processor.setParameter (OrvaneParameters::averagingAlgorithm, c.loudness ? 1.0f : 0.0f);
    prepare (processor, c.blockSize);
    const int channels = processor.getTotalNumInputChannels();

    // The reference: an analyser of its own, fed the chunks the phase cuts, each measured at once.
    ChunkAnalyser reference;
    reference.prepare (processor.getChannelLayoutOfBus (true, 0), channels, sampleRate, chunk, c.loudness ? 1 : 0);
    const float chunkSeconds = (float)chunk / (float)sampleRate;
    std::vector<Readings> expected;
    constexpr int total = 12 * chunk + 300;
    juce::AudioBuffer<float> referenceChunk (channels, chunk);
    // The first chunk starts before the input: phase 700 covers samples -700 to 323, which is 700
    // zeros and then 324 input samples. Only chunks that end within the input get a reference, 12
    // of them at phase 0 and 13 at phase 1023.
    for (int start = -c.phase; start + chunk <= total; start += chunk)
    {
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < chunk; ++i)
                referenceChunk.setSample (ch, i, start + i < 0 ? 0.0f : inputSample (ch, start + i));
        reference.measureChunk (referenceChunk, chunkSeconds, channels == 2, false, nullptr);
        expected.push_back (readingsOf (reference, channels));
    }

    // Chunks published are counted as the difference from this number.
    const auto readingsBefore = processor.getNotices().getNumberOfReadings();
    size_t publishedBefore = 0;
    juce::MidiBuffer midi;
    // Silence after the input lets the last chunk holding input be published.
    for (int start = 0; start < total + 2 * chunk; start += c.blockSize)
    {
        const int count = juce::jmin (c.blockSize, total + 2 * chunk - start);
        juce::AudioBuffer<float> block (channels, count);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < count; ++i)
                block.setSample (ch, i, start + i < total ? inputSample (ch, start + i) : 0.0f);

        // Works in place: the block now holds the output, so the checks below compute the input
        // again.
        processor.processBlock (block, midi);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < count; ++i)
            {
                // Position of the input sample that should come out here; negative during the
                // first 1024 samples, where silence is expected.
                const int index = start + i - chunk;
                const float in = index >= 0 && index < total ? inputSample (ch, index) : 0.0f;
                // NaN equals nothing, itself included, so the output at those positions is not
                // compared.
                if (!std::isnan (in))
                    ASSERT_EQ (block.getSample (ch, i), in) << "channel " << ch << ", sample " << start + i;
            }

        // The readings shown after a block are those of the last chunk published.
        const auto published = (size_t)(processor.getNotices().getNumberOfReadings() - readingsBefore);
        // A block of 4096 can publish several chunks, of which only the last can still be read.
        // Chunks past the expected ones hold the input's tail or the silence after it and have no
        // reference.
        if (published != publishedBefore && published <= expected.size())
        {
            const auto r = readingsOf (Access::getChunkAnalyser (processor), channels);
            const auto& e = expected[published - 1];
            EXPECT_TRUE (r == e) << "chunk " << published - 1 << " peak " << r.peak[0] << "/" << e.peak[0] << " rms " << r.rms[0] << "/" << e.rms[0]
                                 << " avg " << r.average[0] << "/" << e.average[0] << " tp " << r.truePeak[0] << "/" << e.truePeak[0]
                                 << " over " << r.overflows[0] << "/" << e.overflows[0] << " corr " << r.correlation << "/" << e.correlation;
        }
        publishedBefore = published;
    }
    // At least, because the silence after the input publishes further chunks.
    EXPECT_GE (publishedBefore, expected.size());

    // The meter state took every chunk: its overflow count is every overflow of the input.
    if (!c.loudness)
    {
        // Channel 0 has 32 overflows (multiples of 397 below 12588) and 3 NaNs, which count as
        // well, so 35 are expected. This includes those after the last reference chunk.
        int overflows = 0;
        for (int i = 0; i < total; ++i)
            overflows += std::abs (inputSample (0, i)) > 0.9999f || std::isnan (inputSample (0, i)) ? 1 : 0;
        EXPECT_EQ (Access::getLevels (processor)->getNumberOfOverflows (0), overflows);
    }
}

// Covers the phase limits 0 and 1023, single-sample blocks, sizes that divide 1024 and sizes that
// don't, and blocks just at and above the chunk length.
INSTANTIATE_TEST_SUITE_P (PhasesAndBlocks, SpreadChunkWork,
                          ::testing::Values (SpreadCase{0, 64, false, false}, SpreadCase{1, 1, false, false},
                                             SpreadCase{511, 7, false, true}, SpreadCase{512, 256, true, true},
                                             SpreadCase{1023, 1000, true, false}, SpreadCase{700, 1024, false, false},
                                             SpreadCase{300, 1025, false, true}, SpreadCase{64, 4096, true, false},
                                             SpreadCase{900, 333, false, false}, SpreadCase{128, 64, true, true}),
                          [] (const auto& info)
                          {
                              // Test names allow no dots or spaces, hence "Surround" here and not
                              // "5.1". The first case becomes StereoRms_Phase0_Block64.
                              const auto& c = info.param;
                              return std::string (c.surround ? "Surround" : "Stereo") + (c.loudness ? "Itu" : "Rms") + "_Phase" + std::to_string (c.phase) + "_Block" + std::to_string (c.blockSize);
                          });

TEST (SpreadChunkWork, TheFirstInstancesPhasesLieEvenlyApart)
{
    for (const unsigned n : {2u, 4u, 16u})
    {
        // Sets ignore the order in which phases are handed out, while two instances sharing a
        // phase leave the set too small and fail the comparison.
        std::set<int> phases;
        for (unsigned i = 0; i < n; ++i)
            phases.insert (OrvaneAudioProcessor::chunkPhaseForInstance (i));
        std::set<int> even;
        // For 4 instances: 0, 256, 512 and 768. Multiplying before dividing keeps the steps exact.
        for (unsigned i = 0; i < n; ++i)
            even.insert ((int)(i * chunk / n));
        EXPECT_EQ (phases, even) << n << " instances";
    }
}

TEST (SpreadChunkWork, ValidationReportsAreTheSameAsMeasuringAtOnce)
{
    // A run without a host (orvane-validate's) reports line for line what it reports measuring every
    // chunk at once at phase 0, whatever the instance's phase.
    GeneratedAudioFile file (sampleRate, 2, 3 * 48000 + 123, [] (int c, juce::int64 i)
                             { return inputSample (c, (int)(i % 100000)) * 0.5f; });
    ASSERT_TRUE (file.getFile().existsAsFile());

    const auto report = [&] (bool spread, int blockSize)
    {
        // Declared before the processor so that they outlive it: the line sink holds references to
        // both.
        std::mutex mutex;
        juce::StringArray lines;
        OrvaneAudioProcessor processor (OrvaneBuildVariant::stereo());
        processor.setSpreadsChunkWork (spread);
        processor.setChunkPhase (spread ? 333 : 0);
        processor.setValidationErrorBoxAllowed (false);
        processor.setValidationWaitsForThreads (true);
        processor.setValidationLineSink ([&] (const juce::String& line, bool)
                                         {
                                             const std::lock_guard<std::mutex> lock (mutex);
                                             lines.add (line); });
        prepare (processor, blockSize);
        processor.startValidation (file.getFile(), -1, true, ReportedValues::every());

        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        // The limit on blocks ends the loop if the validation never finishes.
        for (int blocks = 0; processor.isValidating() && blocks < 100000; ++blocks)
        {
            // Cleared on each pass because processBlock leaves its output in the block.
            block.clear();
            processor.processBlock (block, midi);
        }
        // The copy to return is made before the lock is released.
        const std::lock_guard<std::mutex> lock (mutex);
        return lines;
    };

    for (const int blockSize : {64, 1000})
    {
        const auto atOnce = report (false, blockSize);
        // Keeps two empty or cut-short reports from passing as equal.
        ASSERT_GT (atOnce.size(), 10) << "blocks of " << blockSize;
        EXPECT_EQ (report (true, blockSize), atOnce) << "blocks of " << blockSize;
    }
}
