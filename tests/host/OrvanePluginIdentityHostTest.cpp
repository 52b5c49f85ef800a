// What a VST3 host sees of each built bundle before and after it creates an instance.
#include <gtest/gtest.h>
#include "DebugOutputCapture.h"
#include "HostedPlugin.h"
#include "Vst3FactoryInfo.h"

namespace
{
// One row per built bundle, the parameter of the OrvanePluginIdentity tests: build selects the
// module to open, and the two strings are what that module is expected to report.
struct BuildIdentity
{
    OrvaneBuild build;
    // Used twice: compared whole with the names the host sees, and through its first nine
    // characters as part of the expected class identifier.
    const char* pluginName;
    const char* pluginCode;
};

// Both names begin with the same nine characters, "Orvane (S", so the expected identifiers of the
// two builds differ only through the last letter of the code: 74 for "t" against 53 for "S".
const BuildIdentity builds[] = {
    {OrvaneBuild::stereo, "Orvane (Stereo)", "orvt"},
    {OrvaneBuild::surround, "Orvane (Surround)", "orvS"},
};

// The VST2-compatible class identifier as 32 hexadecimal digits: six for "VST" (audio component)
// or "VSE" (edit controller), eight for the plug-in code read as a big-endian number, and two for
// each of the first nine characters of the name with A-Z lowered (00 past the end).
juce::String expectedClassIdText (bool controller, const char* pluginCode, const char* pluginName)
{
    const juce::uint32 prefix = ((juce::uint32)'V' << 16) | ((juce::uint32)'S' << 8) | (juce::uint32) (controller ? 'E' : 'T');
    juce::uint32 code = 0;
    // Exactly four characters are read, so a shorter code would be read past its end. "orvS" grows
    // as 6F, 6F72, 6F7276, 6F727653; the cast to an unsigned byte keeps a character above 7F from
    // spreading its sign into the higher bytes.
    for (int i = 0; i < 4; ++i)
        code = (code << 8) | (juce::uint8)pluginCode[i];

    // toHexString drops leading zeros, so each field is padded to its fixed width; otherwise the
    // later digits would shift and the total would miss 6 + 8 + 18 = 32.
    juce::String text = juce::String::toHexString ((juce::int64)prefix).paddedLeft ('0', 6) + juce::String::toHexString ((juce::int64)code).paddedLeft ('0', 8);
    const size_t length = std::strlen (pluginName);
    for (size_t i = 0; i < 9; ++i)
    {
        // The length check keeps the loop inside a name shorter than nine characters; the missing
        // places count as zero bytes.
        auto c = i < length ? (juce::uint8)pluginName[i] : (juce::uint8)0;
        if (c >= 'A' && c <= 'Z')
            c = (juce::uint8) (c + ('a' - 'A'));
        text << juce::String::toHexString ((int)c).paddedLeft ('0', 2);
    }
    // toHexString gives lower-case digits, while the comparisons are case-sensitive and use upper
    // case.
    return text.toUpperCase();
}

// GoogleTest finds this overload through the namespace of BuildIdentity, so it must stay beside
// the type; without it a failure would print the parameter's raw bytes.
void PrintTo (const BuildIdentity& identity, std::ostream* stream)
{
    *stream << identity.pluginName;
}

// Holds no state; it only ties the TEST_P cases to their parameter type.
class OrvanePluginIdentity : public ::testing::TestWithParam<BuildIdentity>
{
};
} // namespace

// Checks the helper against literal digits, because the factory test takes its expected
// identifiers from that helper and could not reveal a mistake in the rule itself.
TEST (OrvanePluginClassIdentifiers, RuleGivesTheKnownDigits)
{
    // Worked by hand: "VST" = 565354, "orvt" = 6F727674, "orvane (s" = 6F7276616E65202873.
    EXPECT_EQ (expectedClassIdText (false, "orvt", "Orvane (Stereo)"), "5653546F727674"
                                                                       "6F7276616E65202873");
    // The "S" of the code keeps its case (53), whereas the "S" in the name is lowered (73).
    EXPECT_EQ (expectedClassIdText (true, "orvS", "Orvane (Surround)"), "5653456F727653"
                                                                        "6F7276616E65202873");
}

TEST_P (OrvanePluginIdentity, FactoryDescribesTwoClassesWithTheVst2CompatibleIdentifiers)
{
    const auto& expected = GetParam();
    Vst3FactoryInfo factory;
    juce::String error;
    ASSERT_TRUE (Vst3FactoryInfo::read (HostedPlugin::moduleFileOf (expected.build), factory, error)) << error;

    EXPECT_EQ (factory.vendor, "Tessaro");
    EXPECT_EQ (factory.email, "");
    EXPECT_EQ (factory.flags, Vst3FactoryInfo::unicodeFlag());

    // Must stop the test on a mismatch, since the loop below indexes both entries.
    ASSERT_EQ (factory.classes.size(), 2u);
    const char* categories[] = {"Audio Module Class", "Component Controller Class"};
    // The order is part of the expectation: index 0 is the audio component, index 1 the edit
    // controller, whose identifier takes the "VSE" prefix.
    for (size_t i = 0; i < 2; ++i)
    {
        const auto& entry = factory.classes[i];
        SCOPED_TRACE (categories[i]);
        EXPECT_EQ (entry.category, categories[i]);
        EXPECT_EQ (entry.name, expected.pluginName);
        EXPECT_EQ (entry.cardinality, Vst3FactoryInfo::manyInstances());
        EXPECT_EQ (entry.classFlags, 0u);
        EXPECT_EQ (entry.subCategories, "Analyzer");
        EXPECT_EQ (entry.vendor, "Tessaro");
        EXPECT_EQ (entry.version, ORVANE_VERSION);
        EXPECT_EQ (entry.sdkVersion, "VST 3.6.8");
        // On Linux the VST3 SDK stores identifiers in the order of their digits (no COM layout).
        EXPECT_EQ (Vst3FactoryInfo::toHex (entry.classId), expectedClassIdText (i == 1, expected.pluginCode, expected.pluginName));
    }
}

TEST_P (OrvanePluginIdentity, HostSeesTheIdentityAndTheProperties)
{
    const auto& expected = GetParam();
    // Created before the plug-in is loaded, so that lines written during loading are captured too.
    DebugOutputCapture debugOutput;
    juce::String error;
    auto plugin = HostedPlugin::load (expected.build, error);
    ASSERT_NE (plugin, nullptr) << error;

    const auto& description = plugin->getDescription();
    EXPECT_EQ (description.name, expected.pluginName);
    EXPECT_EQ (description.manufacturerName, "Tessaro");
    EXPECT_EQ (description.category, "Analyzer");
    EXPECT_EQ (description.version, ORVANE_VERSION);
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);

    auto& instance = plugin->getInstance();
    EXPECT_EQ (instance.getName(), expected.pluginName);
    EXPECT_EQ (plugin->askLatencySamples(), 1024); // before any prepare
    EXPECT_EQ (instance.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (instance.acceptsMidi());
    EXPECT_FALSE (instance.producesMidi());
    EXPECT_TRUE (instance.hasEditor());
    EXPECT_EQ (instance.getNumPrograms(), 0);
    EXPECT_FALSE (instance.supportsDoublePrecisionProcessing());

    auto* bypass = instance.getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (100), "Bypass");

    // The channel counts are checked before any layout has been requested, so they are the build's
    // defaults.
    const int defaultChannels = expected.build == OrvaneBuild::surround ? 6 : 2;
    EXPECT_EQ (instance.getTotalNumInputChannels(), defaultChannels);
    EXPECT_EQ (instance.getTotalNumOutputChannels(), defaultChannels);

    // The latency is fixed in samples, not in time: 1024 samples last about 23.2 ms at 44100 Hz
    // but 5.3 ms at 192000 Hz. Each new prepare must leave both readings unchanged.
    for (double rate : {44100.0, 96000.0, 192000.0})
    {
        plugin->prepare (rate, 512);
        EXPECT_EQ (instance.getLatencySamples(), 1024) << rate;
        EXPECT_EQ (plugin->askLatencySamples(), 1024) << rate;
    }

    // Read after the prepare calls, whose messages are among those expected. StringArray::contains
    // matches whole lines, so extra text on a line makes the check fail.
    const auto log = debugOutput.getLines();
    EXPECT_TRUE (log.contains ("QUARN v1.9.7"));
    EXPECT_TRUE (log.contains ("App  v" ORVANE_VERSION));
    EXPECT_TRUE (log.contains ("[Orvane] preparing to play"));
    EXPECT_TRUE (log.contains ("[Orvane] number of input channels: " + juce::String (defaultChannels)));
}

// Hosts tell VST3 classes apart by identifier, so bundles sharing one could not be installed side
// by side without being confused.
TEST (OrvanePluginClassIdentifiers, BuildsHaveDifferentIdentifiers)
{
    Vst3FactoryInfo stereo, surround;
    juce::String error;
    ASSERT_TRUE (Vst3FactoryInfo::read (HostedPlugin::moduleFileOf (OrvaneBuild::stereo), stereo, error)) << error;
    ASSERT_TRUE (Vst3FactoryInfo::read (HostedPlugin::moduleFileOf (OrvaneBuild::surround), surround, error)) << error;
    // Equal sizes are required before the loop uses one index for both lists.
    ASSERT_EQ (stereo.classes.size(), surround.classes.size());
    for (size_t i = 0; i < stereo.classes.size(); ++i)
        EXPECT_NE (stereo.classes[i].classId, surround.classes[i].classId);
}

// The suffixes are spelled out because GoogleTest allows only letters, digits and underscores in
// them, which rules out names such as "Orvane (Stereo)".
INSTANTIATE_TEST_SUITE_P (Builds, OrvanePluginIdentity, ::testing::ValuesIn (builds),
                          [] (const auto& info)
                          { return std::string (info.param.build == OrvaneBuild::stereo ? "Stereo" : "Surround"); });

//==============================================================================
TEST (OrvanePluginLayouts, HostGetsOnlyTheLayoutsOfTheBuild)
{
    using Set = juce::AudioChannelSet;
    // Five channels like create5point0, but with side surrounds in place of the plain surround
    // pair. Its refusal shows that the speaker set counts, not just the number of channels.
    Set fivePointZeroSide;
    for (auto type : {Set::left, Set::right, Set::centre, Set::leftSurroundSide, Set::rightSurroundSide})
        fivePointZeroSide.addChannel (type);

    struct Case
    {
        OrvaneBuild build;
        Set input, output;
        bool accepted;
    };
    const Case cases[] = {
        {OrvaneBuild::surround, Set::stereo(), Set::stereo(), true},
        {OrvaneBuild::surround, Set::create5point0(), Set::create5point0(), true},
        {OrvaneBuild::surround, Set::create5point1(), Set::create5point1(), true},
        {OrvaneBuild::surround, Set::create5point1(), Set::stereo(), false},
        {OrvaneBuild::surround, Set::mono(), Set::mono(), false},
        {OrvaneBuild::surround, Set::quadraphonic(), Set::quadraphonic(), false},
        {OrvaneBuild::surround, Set::create7point1(), Set::create7point1(), false},
        {OrvaneBuild::surround, fivePointZeroSide, fivePointZeroSide, false},
        {OrvaneBuild::stereo, Set::mono(), Set::mono(), true},
        {OrvaneBuild::stereo, Set::stereo(), Set::stereo(), true},
        {OrvaneBuild::stereo, Set::mono(), Set::stereo(), false},
        {OrvaneBuild::stereo, Set::create5point1(), Set::create5point1(), false},
    };

    // Each case loads a new plug-in, so a layout accepted in one case cannot influence the next.
    for (const auto& c : cases)
    {
        juce::String error;
        auto plugin = HostedPlugin::load (c.build, error);
        ASSERT_NE (plugin, nullptr) << error;
        SCOPED_TRACE (HostedPlugin::pluginNameOf (c.build) + ": " + c.input.getDescription() + " / " + c.output.getDescription());

        EXPECT_EQ (plugin->setMainLayout (c.input, c.output), c.accepted);
        // Channel counts are compared only for granted layouts; for a refused one, just the
        // refusal is tested.
        if (c.accepted)
        {
            EXPECT_EQ (plugin->getInstance().getTotalNumInputChannels(), c.input.size());
            EXPECT_EQ (plugin->getInstance().getTotalNumOutputChannels(), c.output.size());
        }
    }
}

// A VST3 host switches buses off with activateBus, which the framework's wrapper always grants; the
// processor refuses the layout and keeps its own, and the wrapper feeds it silence. So a host that
// switches the input off gets a silent output of the build's channel count, never an input that
// differs from the output.
TEST (OrvanePluginLayouts, DisabledInputGivesSilence)
{
    for (auto build : {OrvaneBuild::stereo, OrvaneBuild::surround})
    {
        juce::String error;
        auto plugin = HostedPlugin::load (build, error);
        ASSERT_NE (plugin, nullptr) << error;
        auto layout = plugin->getInstance().getBusesLayout();
        // Only the input is switched off; the output keeps its current set. The result is not
        // checked, as the test judges the audio that comes out.
        plugin->setMainLayout (juce::AudioChannelSet::disabled(), layout.getMainOutputChannelSet());
        plugin->prepare (48000.0, 512);
        EXPECT_EQ (plugin->askLatencySamples(), 1024);

        // 4096 samples make eight blocks of 512 and outlast the latency of 1024, so input that
        // leaked through would have 3072 samples in which to appear.
        juce::AudioBuffer<float> input (plugin->getNumChannels(), 4096);
        for (int c = 0; c < input.getNumChannels(); ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                input.setSample (c, i, 0.5f);
        const auto output = plugin->processInBlocks (input, 512);
        // getMagnitude returns the largest absolute sample, so comparing it with exactly zero
        // fails on a single non-zero sample.
        for (int c = 0; c < output.getNumChannels(); ++c)
            EXPECT_EQ (output.getMagnitude (c, 0, output.getNumSamples()), 0.0f) << HostedPlugin::pluginNameOf (build) << " channel " << c;
    }
}
