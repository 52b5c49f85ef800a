/*
 * Sends a signal of 0.5 with single infinite and NaN samples through the processor by two routes,
 * the host's input and a generated validation file. For the first, the debug output is captured
 * while the report function is called by hand. For the second, a line sink collects the validation
 * report, which is then searched for the warning, for unreadable numbers and for the last maximum
 * of each channel.
 */
#include "plugin/OrvaneAudioProcessor.h"
#include "support/OrvaneAudioProcessorTestAccess.h"
#include "support/GeneratedAudioFile.h"
#include "quarn/skin/SkinTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <mutex>

using namespace orvane;
using Access = OrvaneAudioProcessorTestAccess;

namespace
{
// Sets the rate and block size on the processor before prepareToPlay, as a host does, because
// prepareToPlay alone does not update getSampleRate().
void prepare (OrvaneAudioProcessor& processor)
{
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
}
} // namespace

TEST (OrvaneAudioProcessorNonFiniteInput, IsReportedOnceAsAWarning)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // 0.5 on both channels, but for +Inf, NaN and -Inf at three places.
    const auto signal = [=] (int c, juce::int64 n)
    {
        // The three bad samples fall in blocks 46, 58 and 78 of 512 samples, so a warning raised
        // per block would show up more than once.
        if (c == 0 && n == 24000)
            return inf;
        if (c == 1 && n == 30000)
            return nan;
        if (c == 0 && n == 40000)
            return -inf;
        return 0.5f;
    };

    // From the host's input: one line in the debug output, however often the message side asks.
    {
        OrvaneAudioProcessor processor (OrvaneBuildVariant::stereo());
        prepare (processor);
        quarn::skin::test::DebugOutputCapture output;
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        for (int start = 0; start < 48000; start += 512)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    block.setSample (c, i, signal (c, start + i));
            processor.processBlock (block, midi);
        }
        // The second call finds nothing new to tell and must stay quiet.
        Access::reportNonFiniteInput (processor);
        Access::reportNonFiniteInput (processor);
        processor.releaseResources();
        EXPECT_EQ (output.count (juce::String ("[Orvane] ") + OrvaneAudioProcessor::nonFiniteInputWarning), 1)
            << output.text();
    }

    // From a validation file (32-bit float): one line in the report, and no reading is infinite or
    // NaN; the maxima are those of the file's 0.5 (+13.98 dB in K-20).
    GeneratedAudioFile file (48000.0, 2, 48000, signal, true);
    OrvaneAudioProcessor processor (OrvaneBuildVariant::stereo());
    std::mutex mutex;
    juce::StringArray lines;
    processor.setValidationLineSink ([&] (const juce::String& line, bool)
                                     {
                                         const std::lock_guard<std::mutex> lock (mutex);
                                         lines.add (line); });
    processor.setParameter (OrvaneParameters::averagingAlgorithm, 0.0f);
    prepare (processor);
    processor.startValidation (file.getFile(), -1, false, ReportedValues::every());

    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    // The limit of 5000 blocks turns a validation that does not end into a failed assertion
    // instead of a hang; the file itself lasts 48000 samples.
    for (int blocks = 0; processor.isValidating() && blocks < 5000; ++blocks)
        processor.processBlock (block, midi);
    ASSERT_FALSE (processor.isValidating());

    const std::lock_guard<std::mutex> lock (mutex);
    int warnings = 0;
    juce::String lastMaximum[2];
    for (const auto& line : lines)
    {
        // Counted and skipped first, so that the warning's own words are not searched for "inf"
        // and "nan".
        if (line == OrvaneAudioProcessor::nonFiniteInputWarning)
        {
            ++warnings;
            continue;
        }
        EXPECT_FALSE (line.containsIgnoreCase ("inf") || line.containsIgnoreCase ("nan")) << line;
        // Later lines replace earlier ones, so the final maximum remains. A channel without such a
        // line keeps an empty string and fails below.
        for (int c = 0; c < 2; ++c)
            if (line.contains ("K-20 maximum (ch. " + juce::String (c + 1) + "):"))
                lastMaximum[c] = line;
    }
    EXPECT_EQ (warnings, 1);
    for (const auto& line : lastMaximum)
        EXPECT_TRUE (line.contains ("+13.98 dB   SMA(50): +13.98 dB")) << line;
}
