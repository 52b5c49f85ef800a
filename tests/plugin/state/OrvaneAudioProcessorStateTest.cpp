/*
 * Checks how the processor saves its settings as a state block and takes them back. A block is a
 * magic number, a text length, XML text and a closing zero byte; it comes from a source processor
 * or from stateWithText, and is restored into another processor whose values and notices are then
 * compared. A block that is refused leaves the values as they were, while an accepted one gives
 * missing numeric settings their defaults. Tests that look at notices first clear the change
 * flags, then attach Messages, then restore, so that only the restore is seen.
 */
#include <gtest/gtest.h>
#include "plugin/OrvaneAudioProcessor.h"
#include "support/OrvaneAudioProcessorTestAccess.h"
#include "support/ProcessorFixtures.h"
#include "fuzz/StateFuzzInput.h"

using namespace orvane;
using ProcessorFixtures::clearAllChangeFlags;
using ProcessorFixtures::Messages;
using Access = OrvaneAudioProcessorTestAccess;

namespace
{
juce::MemoryBlock stateOf (OrvaneAudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

// Puts hand-written text behind the same kind of header that a saved state has, so tests can
// restore text no processor would produce. The length counts UTF-8 bytes without the closing zero:
// an empty text gives 4 + 4 + 1 = 9 bytes.
juce::MemoryBlock stateWithText (const juce::String& text)
{
    juce::MemoryBlock state;
    juce::MemoryOutputStream out (state, false);
    out.writeInt (0x21324356); // "VC2!"
    out.writeInt ((int)text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return state;
}

// Takes the displayed texts of all parameters, internal ones included, as a snapshot by which two
// processors or two moments can be compared.
juce::StringArray allTexts (const OrvaneAudioProcessor& processor)
{
    juce::StringArray texts;
    for (int i = 0; i < OrvaneParameters::totalCount; ++i)
        texts.add (processor.getParameterTable().displayTextAt (i));
    return texts;
}
} // namespace

TEST (OrvaneProcessorState, RoundTripRestoresEveryValueAndReportsWhatChanged)
{
    OrvaneAudioProcessor source (OrvaneBuildVariant::surround());
    source.changeParameter (OrvaneParameters::meteringMode, 0.0f);
    source.changeParameter (OrvaneParameters::averagingAlgorithm, 0.0f);
    source.changeParameter (OrvaneParameters::showPeaks, 1.0f);
    source.changeParameter (OrvaneParameters::dimOutput, 1.0f);
    source.setParameter (OrvaneParameters::validationAudioChannel, 0.5f);
    source.setParameterSkinName ("Night");
    const auto state = stateOf (source);

    // Skips the magic number and the length, four bytes each; the closing zero byte ends the
    // string.
    const juce::String text (static_cast<const char*> (state.getData()) + 8);
    EXPECT_TRUE (text.startsWith ("<?xml")) << text;
    EXPECT_TRUE (text.contains ("<ORVANE_SETTINGS version=\"" ORVANE_VERSION "\">"));
    EXPECT_TRUE (text.contains ("<metering_mode value=\"0.00000000000000000000\"/>"));
    EXPECT_TRUE (text.contains ("<skin value=\"Night\"/>"));

    OrvaneAudioProcessor target (OrvaneBuildVariant::surround());
    clearAllChangeFlags (target);
    Messages messages (target);
    target.setStateInformation (state.getData(), (int)state.getSize());

    EXPECT_EQ (allTexts (target), allTexts (source));
    EXPECT_EQ (target.getAverageAlgorithm(), 0);
    // Dim is more than a stored value: restoring it has to move the output gain's target too.
    EXPECT_EQ (Access::getOutputGainTargetDb (target), -20.0);
    EXPECT_EQ (target.getParameterSkinName(), "Night");
    // Metering mode, averaging, peaks and dim differ from the defaults and are reported. The
    // validation channel (11) and the skin (20) changed as well but aren't in the list, being
    // internal.
    EXPECT_EQ (messages.take().getChangedParameters(), (std::vector<int>{0, 1, 3, 7}));

    // The internal ones keep their flags for whoever shows them.
    EXPECT_TRUE (target.hasChanged (OrvaneParameters::validationAudioChannel));
    EXPECT_TRUE (target.hasChanged (OrvaneParameters::skin));
    EXPECT_FALSE (target.hasChanged (OrvaneParameters::expandMeter));
}

TEST (OrvaneProcessorState, RestoredAveragingAlgorithmReachesTheMeters)
{
    OrvaneAudioProcessor source (OrvaneBuildVariant::stereo());
    source.changeParameter (OrvaneParameters::averagingAlgorithm, 0.0f);
    const auto state = stateOf (source);

    OrvaneAudioProcessor target (OrvaneBuildVariant::stereo());
    target.setRateAndBufferSizeDetails (48000.0, 512);
    target.prepareToPlay (48000.0, 512);
    clearAllChangeFlags (target);
    Messages messages (target);
    // The target is already prepared, so the algorithm has to reach meters that are set up. That
    // is why the averaging notice is expected beside the one for parameter 1.
    target.setStateInformation (state.getData(), (int)state.getSize());

    EXPECT_EQ (target.getAverageAlgorithm(), 0);
    const auto received = messages.take();
    EXPECT_TRUE (received.hasParameterChanged (1));
    EXPECT_TRUE (received.averagingChanged);
}

TEST (OrvaneProcessorState, RestoredDimBeforePrepareStartsAtMinus20)
{
    OrvaneAudioProcessor source (OrvaneBuildVariant::stereo());
    source.changeParameter (OrvaneParameters::dimOutput, 1.0f);
    const auto state = stateOf (source);

    OrvaneAudioProcessor target (OrvaneBuildVariant::stereo());
    target.setStateInformation (state.getData(), (int)state.getSize());
    target.setRateAndBufferSizeDetails (44100.0, 2048);
    target.prepareToPlay (44100.0, 2048);

    juce::AudioBuffer<float> block (2, 2048);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (block.getWritePointer (c), 0.5f, 2048);
    juce::MidiBuffer midi;
    target.processBlock (block, midi);
    // -20 dB is a factor of 0.1, so 0.5 becomes 0.05 in the very first block; a fade from full
    // level still under way would read higher.
    EXPECT_NEAR (block.getSample (0, 1024), 0.05f, 1.0e-6f);
    EXPECT_NEAR (block.getSample (1, 2047), 0.05f, 1.0e-6f);
}

TEST (OrvaneProcessorState, RestoredMonoInputFollowsTheChannelCount)
{
    OrvaneAudioProcessor source (OrvaneBuildVariant::surround());
    // Mono input depends on the channel count, so the source is laid out as stereo before it is
    // switched on.
    ASSERT_TRUE (source.setBusesLayout ({{juce::AudioChannelSet::stereo()}, {juce::AudioChannelSet::stereo()}}));
    source.changeParameter (OrvaneParameters::monoInput, 1.0f);
    const auto state = stateOf (source);

    OrvaneAudioProcessor target (OrvaneBuildVariant::surround()); // 5.1
    target.setStateInformation (state.getData(), (int)state.getSize());
    // What was switched on with two channels isn't taken over with six.
    EXPECT_FALSE (target.getBoolean (OrvaneParameters::monoInput));
}

TEST (OrvaneProcessorState, DataWithoutOurSettingsChangesNothing)
{
    juce::Random random (42);
    juce::MemoryBlock noise (4096);
    random.fillBitsRandomly (noise.getData(), noise.getSize());

    // A good state that differs from the defaults: were it accepted in spite of a wrong size,
    // metering mode would go from 20 to 0.
    const auto valid = []
    {
        OrvaneAudioProcessor other (OrvaneBuildVariant::stereo());
        other.changeParameter (OrvaneParameters::meteringMode, 0.0f);
        return stateOf (other);
    }();

    struct Case
    {
        const char* name;
        juce::MemoryBlock data;
        // -1 means the whole block; other values, negative ones too, are passed on as they are.
        int size;
    };
    // Some rows pair good data with a wrong size, the others bad data with its full size. Header
    // only is 9 bytes: magic number, length and closing zero. In the last row the second 32-bit
    // word is the length, and 0x80000000 is the lowest value when read as a signed int.
    const Case cases[] = {
        {"random bytes", noise, (int)noise.getSize()},
        {"random bytes behind the header", [&]
         { auto m = stateWithText ("x"); m.append (noise.getData(), noise.getSize()); return m; }(),
         -1},
        {"header only", stateWithText (""), 9},
        {"cut inside the text", valid, (int)valid.getSize() / 2},
        {"negative size", valid, -(int)valid.getSize()},
        {"zero size", valid, 0},
        {"size of one byte", valid, 1},
        {"another plug-in", stateWithText ("<OTHER_PLUGIN><metering_mode value=\"0\"/></OTHER_PLUGIN>"), -1},
        {"not XML", stateWithText ("ORVANE_SETTINGS metering_mode=0"), -1},
        {"length field negative", [&]
         { auto m = valid; static_cast<uint32_t*> (m.getData())[1] = 0x80000000u; return m; }(),
         -1},
    };

    for (const auto& c : cases)
    {
        OrvaneAudioProcessor processor (OrvaneBuildVariant::stereo());
        // Off by default, so a refusal that fell back to the defaults would show too.
        processor.changeParameter (OrvaneParameters::showPeaks, 1.0f);
        clearAllChangeFlags (processor);
        const auto before = allTexts (processor);
        Messages messages (processor);

        // Minus the size of the good state is far below -1, so it isn't mistaken for the
        // whole-block mark.
        processor.setStateInformation (c.data.getData(), c.size >= 0 || c.size < -1 ? c.size : (int)c.data.getSize());
        EXPECT_EQ (allTexts (processor), before) << c.name;
        EXPECT_FALSE (messages.take().any()) << c.name;
    }

    OrvaneAudioProcessor processor (OrvaneBuildVariant::stereo());
    // A null pointer with a positive size must be refused before the data is read, so the default
    // stays.
    processor.setStateInformation (nullptr, 100);
    EXPECT_EQ (processor.getRealInteger (OrvaneParameters::meteringMode), 20);
}

TEST (OrvaneProcessorState, OddSettingsGiveDefaultsOrTheNearestOption)
{
    const auto hugeName = juce::String::repeatedString ("n", 1 << 20);
    // The settings tag is in lower case and metering mode in upper case, the reverse of what the
    // processor writes, and both are still found.
    const auto state = stateWithText ("<orvane_settings>"
                                      "<METERING_MODE value=\"13\"/>"
                                      "<show_peaks/>"
                                      "<peak_hold value=\"yes\"/>"
                                      "<dim_output value=\"1e999\"/>"
                                      "<validation_audio_channel value=\"-40\"/>"
                                      "<skin value=\"" +
                                      hugeName + "\"/>"
                                                 "<validation_file value=\"../../etc/passwd\"/>"
                                                 "<unknown value=\"1\"/>"
                                                 "</orvane_settings>");

    OrvaneAudioProcessor processor (OrvaneBuildVariant::stereo());
    // These three are moved off their defaults first, so that falling back is visible.
    processor.changeParameter (OrvaneParameters::averagingAlgorithm, 0.0f);
    processor.changeParameter (OrvaneParameters::showPeaks, 1.0f);
    processor.changeParameter (OrvaneParameters::peakHold, 1.0f);
    processor.setStateInformation (state.getData(), (int)state.getSize());

    EXPECT_EQ (processor.getRealInteger (OrvaneParameters::meteringMode), 12);      // between 12 and 14: the lower
    EXPECT_EQ (processor.getRealInteger (OrvaneParameters::averagingAlgorithm), 1); // missing: the default
    EXPECT_FALSE (processor.getBoolean (OrvaneParameters::showPeaks));              // no "value": the default
    EXPECT_FALSE (processor.getBoolean (OrvaneParameters::peakHold));               // not a number: 0
    EXPECT_TRUE (processor.getBoolean (OrvaneParameters::dimOutput));               // any number but 0 is on
    EXPECT_EQ (Access::getOutputGainTargetDb (processor), -20.0);
    EXPECT_EQ (processor.getRealInteger (OrvaneParameters::validationAudioChannel), -1); // nearest option: "All"
    EXPECT_EQ (processor.getParameterSkinName(), hugeName);                              // stored as it is; the skin loader checks it
    EXPECT_EQ (processor.getParameterValidationFile(), juce::File());
}

TEST (OrvaneProcessorState, DeeplyNestedXmlIsRefused)
{
    // Nests 200000 levels, and a parser that recurses for each level could run out of stack on
    // them. The final 12 is a direct child of the settings, so a result of 20 means that the whole
    // text was refused.
    const auto state = stateWithText ("<ORVANE_SETTINGS>" + juce::String::repeatedString ("<a>", 200000) + "<metering_mode value=\"0\"/>" + juce::String::repeatedString ("</a>", 200000) + "<metering_mode value=\"12\"/></ORVANE_SETTINGS>");
    OrvaneAudioProcessor processor (OrvaneBuildVariant::stereo());
    processor.setStateInformation (state.getData(), (int)state.getSize());
    EXPECT_EQ (processor.getRealInteger (OrvaneParameters::meteringMode), 20);
}

TEST (OrvaneProcessorState, FuzzerFindingsStayFixed)
{
    const auto folder = juce::File (ORVANE_TESTS_SOURCE_DIR).getChildFile ("fuzz/regressions/state");
    int replayed = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        juce::MemoryBlock input;
        ASSERT_TRUE (entry.getFile().loadFileAsData (input));
        // The saved files hold fuzzer input, which this helper turns into the state block the
        // processor gets.
        const auto state = stateBlockFromFuzzInput (static_cast<const uint8_t*> (input.getData()), input.getSize());
        for (auto* variant : {&OrvaneBuildVariant::stereo(), &OrvaneBuildVariant::surround()})
        {
            OrvaneAudioProcessor processor (*variant);
            processor.setStateInformation (state.data(), (int)state.size());
            for (int i = 0; i < 10; ++i)
            {
                // The restore has to return at all, and the first ten parameters have to stay
                // within 0 to 1; NaN fails both comparisons.
                EXPECT_GE (processor.getParameter (i), 0.0f) << entry.getFile().getFileName();
                EXPECT_LE (processor.getParameter (i), 1.0f) << entry.getFile().getFileName();
            }
        }
        ++replayed;
    }

    // Without this, an empty or missing folder would let the test pass with nothing replayed.
    EXPECT_GT (replayed, 0) << folder.getFullPathName();
}

TEST (OrvaneProcessorState, AProcessingInstructionInsideTheSettingsIsRefusedBeforeTheParserCanHang)
{
    // The framework's parser loops forever on a processing instruction followed by text in an element.
    const auto state = stateWithText ("<?xml version=\"1.0\"?>\n<ORVANE_SETTINGS version=\"2.8.1\">"
                                      "<metering_mode value=\"12\"/><a>x<?p?>y</a></ORVANE_SETTINGS>");
    OrvaneAudioProcessor processor (OrvaneBuildVariant::stereo());
    processor.setStateInformation (state.getData(), (int)state.getSize());
    // The text asks for 12, so 20 shows that nothing of it was used, not even the part before the
    // instruction.
    EXPECT_EQ (processor.getRealInteger (OrvaneParameters::meteringMode), 20);
}

TEST (OrvaneProcessorState, LoudnessOptionsRoundTripAndAnOlderStateTurnsThemOff)
{
    OrvaneAudioProcessor source (OrvaneBuildVariant::stereo());
    source.changeParameter (OrvaneParameters::followTransport, 1.0f);
    source.changeParameter (OrvaneParameters::showLoudness, 1.0f);
    source.changeParameter (OrvaneParameters::loudnessTarget, 1.0f); // the last option, -14 LUFS
    source.changeParameter (OrvaneParameters::loudnessRelativeToTarget, 1.0f);
    source.changeParameter (OrvaneParameters::validateLoudness, 1.0f);
    const auto state = stateOf (source);

    OrvaneAudioProcessor target (OrvaneBuildVariant::stereo());
    target.setStateInformation (state.getData(), (int)state.getSize());
    EXPECT_EQ (allTexts (target), allTexts (source));
    EXPECT_TRUE (target.getBoolean (OrvaneParameters::followTransport));
    EXPECT_EQ (target.getRealInteger (OrvaneParameters::loudnessTarget), -14);

    // A state written before these options existed: they take their defaults, whatever they were.
    const auto older = stateWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ORVANE_SETTINGS version=\"1.0.0\">"
                                      "<metering_mode value=\"14.00000000000000000000\"/><skin value=\"Default\"/>"
                                      "</ORVANE_SETTINGS>");
    // Goes into the same processor, where these options are still on and the loudness target is
    // -14, so a value left over would show.
    target.setStateInformation (older.getData(), (int)older.getSize());
    EXPECT_EQ (target.getRealInteger (OrvaneParameters::meteringMode), 14);
    for (const auto index : {OrvaneParameters::followTransport, OrvaneParameters::showLoudness,
                             OrvaneParameters::loudnessRelativeToTarget, OrvaneParameters::validateLoudness})
        EXPECT_FALSE (target.getBoolean (index)) << index;
    EXPECT_EQ (target.getRealInteger (OrvaneParameters::loudnessTarget), -23);
}
