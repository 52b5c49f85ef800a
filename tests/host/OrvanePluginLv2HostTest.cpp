// Each built LV2 bundle as an LV2 host sees it through JUCE's LV2 hosting: found by its URI in the
// build's bundle folder, its identity and ports, the latency its latency port reports and the exact
// delay of the audio, the parameters with their names and texts, the host's bypass, a saved state
// restored into a fresh instance and a damaged one refused, the editor as the plug-in's X11 UI, and lilv's own reading of the
// bundle (lv2info).
#include <gtest/gtest.h>
#include "DebugOutputCapture.h"
#include "HostedFixtures.h"
#include "HostedLv2Plugin.h"
#include "X11TestDriver.h"

#include <set>

using namespace HostedFixtures;

namespace
{
struct Lv2Case
{
    OrvaneBuild build;
    int channels;
};

void PrintTo (const Lv2Case& c, std::ostream* stream)
{
    *stream << HostedPlugin::pluginNameOf (c.build);
}

std::string caseName (const ::testing::TestParamInfo<Lv2Case>& info)
{
    return info.param.build == OrvaneBuild::stereo ? "Stereo" : "Surround";
}

const auto lv2Cases = ::testing::Values (Lv2Case{OrvaneBuild::stereo, 2}, Lv2Case{OrvaneBuild::surround, 6});

class OrvanePluginLv2 : public ::testing::TestWithParam<Lv2Case>
{
};

class OrvanePluginLv2Editor : public ::testing::TestWithParam<Lv2Case>
{
};
} // namespace

TEST_P (OrvanePluginLv2, HostFindsItByItsUriWithItsIdentityAndPorts)
{
    const auto c = GetParam();
    juce::String error;
    auto plugin = HostedLv2Plugin::load (c.build, error);
    ASSERT_NE (plugin, nullptr) << error;

    const auto& description = plugin->getDescription();
    EXPECT_EQ (description.name, HostedPlugin::pluginNameOf (c.build));
    EXPECT_EQ (description.manufacturerName, "Tessaro");
    EXPECT_EQ (description.pluginFormatName, "LV2");
    EXPECT_EQ (description.category, "Analyser Plugin"); // the label of the LV2 class lv2:AnalyserPlugin
    EXPECT_EQ (description.fileOrIdentifier, HostedLv2Plugin::uriOf (c.build));
    EXPECT_EQ (description.numInputChannels, c.channels);
    EXPECT_EQ (description.numOutputChannels, c.channels);
    EXPECT_FALSE (description.isInstrument);

    auto& instance = plugin->getInstance();
    EXPECT_EQ (instance.getTotalNumInputChannels(), c.channels);
    EXPECT_EQ (instance.getTotalNumOutputChannels(), c.channels);
    EXPECT_FALSE (instance.acceptsMidi());
    EXPECT_FALSE (instance.producesMidi());
    EXPECT_TRUE (instance.hasEditor());
    EXPECT_EQ (instance.getNumPrograms(), 0);
    EXPECT_NE (instance.getBypassParameter(), nullptr);
}

TEST_P (OrvanePluginLv2, LatencyPortReports1024AndTheOutputIsTheInputDelayedBy1024)
{
    const auto c = GetParam();
    struct Blocks
    {
        int announced, used;
    };
    for (const auto blocks : {Blocks{512, 512}, Blocks{4096, 1000}, Blocks{64, 7}})
    {
        SCOPED_TRACE ("announced " + std::to_string (blocks.announced) + ", blocks of " + std::to_string (blocks.used));
        auto plugin = loadPrepared<HostedLv2Plugin> (c.build, blocks.announced);
        ASSERT_NE (plugin, nullptr);
        ASSERT_EQ (plugin->getNumChannels(), c.channels);

        const int length = 8 * 1024 + 333;
        const auto output = plugin->processInBlocks (makeInput (c.channels, length), blocks.used);
        EXPECT_EQ (plugin->getInstance().getLatencySamples(), 1024);

        for (int channel = 0; channel < c.channels; ++channel)
            for (int i = 0; i < length; ++i)
            {
                const float expected = i < 1024 ? 0.0f : inputSample (channel, i - 1024);
                ASSERT_EQ (output.getSample (channel, i), expected) << "channel " << channel << " sample " << i;
            }
    }
}

TEST_P (OrvanePluginLv2, HostSeesTheTenParametersWithTheirTextsAndTheirChangesReachThePlugin)
{
    auto plugin = loadPrepared<HostedLv2Plugin> (GetParam().build);
    ASSERT_NE (plugin, nullptr);

    // The ten parameters, and the host's bypass (the plug-in's "enabled" port) apart from them.
    const auto parameters = parametersWithoutBypass (plugin->getInstance());
    ASSERT_EQ (parameters.size(), 10);

    std::set<juce::String> names;
    for (auto* parameter : parameters)
        names.insert (parameter->getName (100));
    EXPECT_EQ (names, std::set<juce::String> (std::begin (visibleParameterNames), std::end (visibleParameterNames)));

    auto* metering = plugin->findParameter ("Metering mode");
    auto* averaging = plugin->findParameter ("Averaging algorithm");
    ASSERT_NE (metering, nullptr);
    ASSERT_NE (averaging, nullptr);
    const char* meteringTexts[] = {"Normal", "K-12", "K-14", "K-20"};
    for (int option = 0; option < 4; ++option)
        EXPECT_EQ (metering->getText ((float)option / 3.0f, 100), meteringTexts[option]);
    EXPECT_EQ (averaging->getText (0.0f, 100), "RMS");
    EXPECT_EQ (averaging->getText (1.0f, 100), "ITU-R BS.1770-1");
    for (int i = 2; i < 10; ++i)
    {
        auto* parameter = plugin->findParameter (visibleParameterNames[i]);
        ASSERT_NE (parameter, nullptr) << visibleParameterNames[i];
        EXPECT_EQ (parameter->getText (0.0f, 100), "Off") << visibleParameterNames[i];
        EXPECT_EQ (parameter->getText (1.0f, 100), "On") << visibleParameterNames[i];
    }
    EXPECT_EQ (metering->getCurrentValueAsText(), "K-20");

    metering->setValueNotifyingHost (2.0f / 3.0f);
    plugin->findParameter ("Dim output")->setValueNotifyingHost (1.0f);
    processOneBlock (*plugin);

    const auto settings = settingsOf (*plugin);
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (valueIn (*settings, "metering_mode"), 14.0);
    EXPECT_EQ (valueIn (*settings, "dim_output"), 1.0);
}

TEST_P (OrvanePluginLv2, HostBypassKeepsTheDelayOf1024)
{
    const auto c = GetParam();
    auto plugin = loadPrepared<HostedLv2Plugin> (c.build);
    ASSERT_NE (plugin, nullptr);
    auto* bypass = plugin->getInstance().getBypassParameter();
    ASSERT_NE (bypass, nullptr);

    // One signal, its first half bypassed through the host's "enabled" port, its second half
    // processed: the output is the whole signal delayed by 1024, through the switch.
    const int half = 4096;
    const auto input = makeInput (c.channels, 2 * half);
    juce::AudioBuffer<float> first (c.channels, half), second (c.channels, half);
    for (int channel = 0; channel < c.channels; ++channel)
    {
        first.copyFrom (channel, 0, input, channel, 0, half);
        second.copyFrom (channel, 0, input, channel, half, half);
    }
    bypass->setValueNotifyingHost (1.0f);
    const auto bypassed = plugin->processInBlocks (first, 512);
    bypass->setValueNotifyingHost (0.0f);
    const auto active = plugin->processInBlocks (second, 512);

    for (int channel = 0; channel < c.channels; ++channel)
        for (int i = 0; i < 2 * half; ++i)
        {
            const float output = i < half ? bypassed.getSample (channel, i) : active.getSample (channel, i - half);
            ASSERT_EQ (output, i < 1024 ? 0.0f : inputSample (channel, i - 1024)) << "channel " << channel << " sample " << i;
        }
}

TEST_P (OrvanePluginLv2, SavedStateRestoresIntoAFreshInstance)
{
    const auto c = GetParam();
    auto source = loadPrepared<HostedLv2Plugin> (c.build);
    ASSERT_NE (source, nullptr);
    const std::pair<const char*, float> changes[] = {
        {"Metering mode", 1.0f / 3.0f},
        {"Averaging algorithm", 0.0f},
        {"Show peaks", 1.0f},
        {"Mute output", 1.0f},
    };
    for (const auto& [name, value] : changes)
        source->findParameter (name)->setValueNotifyingHost (value);
    processOneBlock (*source);

    juce::MemoryBlock hostState;
    source->getInstance().getStateInformation (hostState);
    const auto saved = HostedLv2Plugin::settingsIn (hostState);
    ASSERT_NE (saved, nullptr) << hostState.toString();
    EXPECT_EQ (valueIn (*saved, "metering_mode"), 12.0);
    EXPECT_EQ (valueIn (*saved, "mute_output"), 1.0);

    auto target = loadPrepared<HostedLv2Plugin> (c.build);
    ASSERT_NE (target, nullptr);
    target->getInstance().setStateInformation (hostState.getData(), (int)hostState.getSize());
    processOneBlock (*target);

    const auto restored = settingsOf (*target);
    ASSERT_NE (restored, nullptr);
    EXPECT_TRUE (restored->isEquivalentTo (saved.get(), false)) << restored->toString();
    for (const auto& [name, value] : changes)
        EXPECT_FLOAT_EQ (target->findParameter (name)->getValue(), value) << name;
}

TEST_P (OrvanePluginLv2, RandomisedStatesRestoreEveryParameterAtItsStep)
{
    // As a strict validator does: random values for every parameter, the state saved, other random
    // values, the state restored. Every restore of one state reads the same values, each one of its
    // parameter's steps, also for a parameter whose restored value the plug-in already had.
    auto plugin = loadPrepared<HostedLv2Plugin> (GetParam().build);
    ASSERT_NE (plugin, nullptr);
    const auto parameters = parametersWithoutBypass (plugin->getInstance());
    ASSERT_EQ (parameters.size(), 10);

    juce::Random random (25);
    const auto randomise = [&]
    {
        for (auto* parameter : parameters)
            parameter->setValueNotifyingHost (random.nextFloat());
        processOneBlock (*plugin);
    };
    const auto restore = [&] (const juce::MemoryBlock& state)
    {
        plugin->getInstance().setStateInformation (state.getData(), (int)state.getSize());
        processOneBlock (*plugin);
        std::vector<float> values;
        for (auto* parameter : parameters)
        {
            const float scaled = parameter->getValue() * (float)(parameter->getNumSteps() - 1);
            EXPECT_NEAR (scaled, std::round (scaled), 1.0e-4f) << parameter->getName (100) << " reads " << parameter->getValue() << " after a restore";
            values.push_back (parameter->getValue());
        }
        return values;
    };

    for (int round = 0; round < 10; ++round)
    {
        randomise();
        juce::MemoryBlock state;
        plugin->getInstance().getStateInformation (state);
        const auto first = restore (state);

        randomise();
        const auto second = restore (state);
        for (int i = 0; i < parameters.size(); ++i)
            EXPECT_EQ (second[(size_t)i], first[(size_t)i]) << parameters[i]->getName (100) << ", round " << round;
    }
}

TEST_P (OrvanePluginLv2, HostReadsTheStepThePluginTookAndTheRestoreBringsItBack)
{
    // A value the host sends between two steps becomes one of the parameter's steps: on a switch of
    // n options the nearest k / (n - 1), on an on/off parameter on for anything but exactly 0. The
    // host's parameter then reads that step, not what it sent. A state saved then brings the step
    // back into an instance that holds another value, and into one that already holds the step
    // while the host's parameter was just set off it (to a value that gives the same step). The
    // surround build's "Mono input" is left out: a restore turns it off on more than two channels
    // whenever the restore or an earlier change left its change flag set, so its value after a
    // restore depends on what came before.
    const bool stereo = GetParam().build == OrvaneBuild::stereo;
    struct Case
    {
        const char* name;
        float sent, step, other, nearby;
    };
    const Case cases[] = {
        {"Metering mode", 0.30f, 1.0f / 3.0f, 0.95f, 0.40f},
        {"Metering mode", 0.61f, 2.0f / 3.0f, 0.02f, 0.70f},
        {"Metering mode", 0.10f, 0.0f, 0.80f, 0.12f},
        {"Averaging algorithm", 0.40f, 0.0f, 0.90f, 0.20f},
        {"Averaging algorithm", 0.70f, 1.0f, 0.10f, 0.80f},
        {"Show peaks", 0.80f, 1.0f, 0.0f, 0.60f},
        {"Peak hold", 0.35f, 1.0f, 0.0f, 0.05f},
        {"Mono input", 0.90f, 1.0f, 0.0f, 0.30f},
        {"Flip channels", 0.0f, 0.0f, 0.45f, 0.0f},
    };

    for (const auto& c : cases)
    {
        if (!stereo && juce::String (c.name) == "Mono input")
            continue;
        SCOPED_TRACE (juce::String (c.name) + " sent " + juce::String (c.sent));
        auto plugin = loadPrepared<HostedLv2Plugin> (GetParam().build);
        ASSERT_NE (plugin, nullptr);
        auto* parameter = plugin->findParameter (c.name);
        ASSERT_NE (parameter, nullptr);

        parameter->setValueNotifyingHost (c.sent);
        processOneBlock (*plugin);
        EXPECT_FLOAT_EQ (parameter->getValue(), c.step) << "after the host sent it";

        juce::MemoryBlock state;
        plugin->getInstance().getStateInformation (state);

        parameter->setValueNotifyingHost (c.other);
        processOneBlock (*plugin);
        plugin->getInstance().setStateInformation (state.getData(), (int)state.getSize());
        processOneBlock (*plugin);
        EXPECT_FLOAT_EQ (parameter->getValue(), c.step) << "restored over " << c.other;

        parameter->setValueNotifyingHost (c.nearby);
        processOneBlock (*plugin);
        plugin->getInstance().setStateInformation (state.getData(), (int)state.getSize());
        processOneBlock (*plugin);
        EXPECT_FLOAT_EQ (parameter->getValue(), c.step) << "restored over its own step, the host at " << c.nearby;
    }
}

// A host hands back whatever its session file holds. The state string is "size.base64" in the
// framework's alphabet; each damaged one below is refused with a log line and the instance keeps its
// defaults, while the well-formed string of the same state still restores.
TEST_P (OrvanePluginLv2, DamagedStateStringsAreRefusedAndTheInstanceKeepsItsDefaults)
{
    const auto c = GetParam();
    auto source = loadPrepared<HostedLv2Plugin> (c.build);
    ASSERT_NE (source, nullptr);
    source->findParameter ("Mute output")->setValueNotifyingHost (1.0f);
    processOneBlock (*source);
    juce::MemoryBlock hostState;
    source->getInstance().getStateInformation (hostState);
    const auto hostText = hostState.toString();
    const int property = hostText.indexOf (":StateString>");
    const int open = hostText.indexOfChar (property, '"');
    const int close = hostText.indexOfChar (open + 1, '"');
    ASSERT_TRUE (property > 0 && open > property && close > open) << hostText;
    const auto good = hostText.substring (open + 1, close);
    const auto goodSize = good.upToFirstOccurrenceOf (".", false, false);
    const auto goodText = good.fromFirstOccurrenceOf (".", false, false);

    // 1 MiB + 1 bytes, with exactly the characters that size needs: refused by the limit alone.
    const auto oversized = juce::String (1048577) + "." + juce::String::repeatedString ("A", (1048577 * 8 + 5) / 6);
    const std::pair<const char*, juce::String> cases[] = {
        {"size -1", "-1." + goodText},
        {"size 2000000000", "2000000000." + goodText},
        {"size with a sign", "+" + good},
        {"no size", "." + goodText},
        {"no dot", goodSize + goodText},
        {"empty", ""},
        {"truncated text", good.dropLastCharacters (goodText.length() / 2)},
        {"one character too many", good + "A"},
        {"size one byte larger", juce::String (goodSize.getIntValue() + 1) + "." + goodText},
        {"character outside the alphabet", goodSize + "." + goodText.substring (0, 10) + "*" + goodText.substring (11)},
        {"oversized state", oversized},
    };

    auto fresh = loadPrepared<HostedLv2Plugin> (c.build);
    ASSERT_NE (fresh, nullptr);
    const auto defaults = settingsOf (*fresh);
    ASSERT_NE (defaults, nullptr);

    for (const auto& [name, value] : cases)
    {
        const auto damaged = hostText.substring (0, open + 1) + value + hostText.substring (close);
        auto target = loadPrepared<HostedLv2Plugin> (c.build);
        ASSERT_NE (target, nullptr);
        DebugOutputCapture log;
        target->getInstance().setStateInformation (damaged.toRawUTF8(), (int)damaged.getNumBytesAsUTF8() + 1);
        processOneBlock (*target);

        const auto settings = settingsOf (*target);
        ASSERT_NE (settings, nullptr) << name;
        EXPECT_TRUE (settings->isEquivalentTo (defaults.get(), false)) << name << ": " << settings->toString();
        EXPECT_EQ (target->findParameter ("Mute output")->getValue(), 0.0f) << name;
        EXPECT_TRUE (log.getText().contains ("[Orvane] LV2 state refused")) << name << ": " << log.getText();
    }

    auto target = loadPrepared<HostedLv2Plugin> (c.build);
    ASSERT_NE (target, nullptr);
    target->getInstance().setStateInformation (hostState.getData(), (int)hostState.getSize());
    processOneBlock (*target);
    EXPECT_EQ (target->findParameter ("Mute output")->getValue(), 1.0f);
}

TEST_P (OrvanePluginLv2, Lv2InfoReadsTheBundleWithItsPortsAndLatencyPort)
{
    const auto c = GetParam();
    // The build's bundle folder, and the system's LV2 core vocabulary (Debian package lv2-dev), which
    // names the plug-in's class.
    juce::ChildProcess lv2info;
    ASSERT_TRUE (lv2info.start (juce::StringArray{"/usr/bin/env", "LV2_PATH=" + HostedLv2Plugin::bundleOf (c.build).getParentDirectory().getFullPathName() + ":/usr/lib/lv2",
                                                  "lv2info", HostedLv2Plugin::uriOf (c.build)}))
        << "lv2info (Debian package lilv-utils) cannot be started";
    const auto output = lv2info.readAllProcessOutput(); // standard output and standard error
    ASSERT_TRUE (lv2info.waitForProcessToFinish (30000));
    EXPECT_EQ (lv2info.getExitCode(), 0u) << output;

    EXPECT_FALSE (output.containsIgnoreCase ("error")) << output;
    EXPECT_FALSE (output.containsIgnoreCase ("warning")) << output;
    EXPECT_TRUE (output.contains ("Name:              " + HostedPlugin::pluginNameOf (c.build))) << output;
    EXPECT_TRUE (output.contains ("Class:             Analyser Plugin")) << output;
    EXPECT_FALSE (output.contains ("Author Email:")) << output;
    EXPECT_TRUE (output.contains ("http://lv2plug.in/ns/extensions/ui#X11UI")) << output;

    // Every port's block: the audio inputs and outputs, and the latency port it names. lv2info lists a
    // port's types in no fixed order, so a port is counted once its block has ended.
    const auto ports = juce::StringArray::fromLines (output.fromFirstOccurrenceOf ("\tPort 0:", true, false) + "\n\tPort end:");
    int audioInputs = 0, audioOutputs = 0, latencyPort = -1, port = -1;
    bool isAudio = false, isInput = false, isOutput = false;
    for (const auto& line : ports)
    {
        const auto text = line.trim();
        if (text.startsWith ("Port ") && text.endsWith (":"))
        {
            audioInputs += isAudio && isInput ? 1 : 0;
            audioOutputs += isAudio && isOutput ? 1 : 0;
            port = text.fromFirstOccurrenceOf ("Port ", false, false).getIntValue();
            isAudio = isInput = isOutput = false;
        }
        isAudio = isAudio || text.endsWith ("lv2core#AudioPort");
        isInput = isInput || text.endsWith ("lv2core#InputPort");
        isOutput = isOutput || text.endsWith ("lv2core#OutputPort");
        if (text == "Designation: http://lv2plug.in/ns/lv2core#latency")
            latencyPort = port;
    }
    EXPECT_EQ (audioInputs, c.channels) << output;
    EXPECT_EQ (audioOutputs, c.channels) << output;
    ASSERT_GE (latencyPort, 0) << output;
    EXPECT_TRUE (output.contains ("Has latency:       yes, reported by port " + juce::String (latencyPort))) << output;
}

INSTANTIATE_TEST_SUITE_P (Builds, OrvanePluginLv2, lv2Cases, caseName);

TEST_P (OrvanePluginLv2Editor, OpensAsTheX11UiInsideTheHostsWindowAndDrawsItsSkin)
{
    X11TestDriver screen;
    if (!screen.isOpen())
        GTEST_SKIP() << "no X display";

    const auto c = GetParam();
    auto plugin = loadPrepared<HostedLv2Plugin> (c.build);
    ASSERT_NE (plugin, nullptr);

    X11TestDriver::ignoreXErrors();
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->getInstance().createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    X11TestDriver::ignoreXErrors();

    // The UI tells the host its size, which the host's editor takes.
    EXPECT_TRUE (X11TestDriver::deliverMessagesUntil ([&]
                                                      { return editor->getWidth() > 100 && editor->getHeight() > 100; },
                                                      20000))
        << editor->getWidth() << " x " << editor->getHeight();

    // Drawn: the skin's picture has many colours where an empty window has one. JUCE's LV2 hosting
    // embeds the UI's window in a window of its own that takes the UI's size from the X events the UI's
    // window sends; when the UI's window is sized before that window listens, it stays one pixel in size
    // and hides the UI. A host resizing its editor, as a user dragging the window would, sizes it anew.
    const auto area = editor->getScreenBounds();
    int lastCount = 0, polls = 0;
    EXPECT_TRUE (X11TestDriver::deliverMessagesUntil ([&]
                                                      {
                                                          if (++polls % 20 == 0)
                                                          {
                                                              editor->setSize (area.getWidth() + 1, area.getHeight());
                                                              editor->setSize (area.getWidth(), area.getHeight());
                                                          }
                                                          const auto picture = screen.capture (area);
                                                          std::set<juce::uint32> colours;
                                                          for (int y = 0; y < picture.getHeight(); y += 3)
                                                              for (int x = 0; x < picture.getWidth(); x += 3)
                                                                  colours.insert (picture.getPixelAt (x, y).getARGB());
                                                          lastCount = (int)colours.size();
                                                          return colours.size() > 50; },
                                                      20000))
        << lastCount << " colours in " << area.toString();

    const auto lv2Size = editor->getLocalBounds();
    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    // The size the plug-in's editor has in a VST3 host: the UI embedded through LV2 has it too.
    juce::String error;
    auto vst3 = HostedPlugin::load (c.build, error);
    ASSERT_NE (vst3, nullptr) << error;
    std::unique_ptr<juce::AudioProcessorEditor> vst3Editor (vst3->getInstance().createEditorIfNeeded());
    ASSERT_NE (vst3Editor, nullptr);
    EXPECT_EQ (lv2Size, vst3Editor->getLocalBounds());
}

INSTANTIATE_TEST_SUITE_P (Builds, OrvanePluginLv2Editor, lv2Cases, caseName);
