// The host-visible parameters and the saved state of each built bundle, as a host sees them through
// JUCE's VST3 hosting: names and texts, automation that reaches the plug-in, and a project's state
// (the VST2-compatible chunk the host stores) restored into a fresh instance.
#include <gtest/gtest.h>
#include "HostedFixtures.h"
#include "HostedPlugin.h"

using namespace HostedFixtures;

namespace
{
// Keeps the latest value reported per parameter index, so a second notification for the same
// parameter overwrites the first. The gesture callback is empty because the listener interface
// requires one.
struct ChangeRecorder : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int index, float value) override { changes[index] = value; }
    void parameterGestureChanged (int, bool) override {}
    std::map<int, float> changes;
};

// The test parameter is the build alone; each test loads its own instances, so no settings carry
// over between tests.
class OrvanePluginParameters : public ::testing::TestWithParam<OrvaneBuild>
{
};
} // namespace

TEST_P (OrvanePluginParameters, HostSeesTenParametersAndBypassWithTheirTexts)
{
    auto plugin = loadPrepared<HostedPlugin> (GetParam());
    ASSERT_NE (plugin, nullptr);
    const auto& parameters = plugin->getInstance().getParameters();
    // Ten visible parameters plus the bypass. The checks below address parameters by position, so
    // a change of order fails here as much as a missing parameter does.
    ASSERT_EQ (parameters.size(), 11);

    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (parameters[i]->getName (100), visibleParameterNames[i]);
    EXPECT_EQ (parameters[10]->getName (100), "Bypass");

    const char* meteringTexts[] = {"Normal", "K-12", "K-14", "K-20"};
    // Four options lie evenly on the range 0 to 1, at 0, 1/3, 2/3 and 1, hence the division by 3.
    for (int option = 0; option < 4; ++option)
        EXPECT_EQ (parameters[0]->getText ((float)option / 3.0f, 100), meteringTexts[option]);
    EXPECT_EQ (parameters[1]->getText (0.0f, 100), "RMS");
    EXPECT_EQ (parameters[1]->getText (1.0f, 100), "ITU-R BS.1770-1");
    for (int i = 2; i < 10; ++i)
    {
        EXPECT_EQ (parameters[i]->getText (0.0f, 100), "Off") << visibleParameterNames[i];
        EXPECT_EQ (parameters[i]->getText (1.0f, 100), "On") << visibleParameterNames[i];
    }

    // Nothing has been changed yet, so these are the defaults. K-20 is the last of the four
    // options, which is why its normalised value reads 1.0.
    EXPECT_EQ (parameters[0]->getCurrentValueAsText(), "K-20");
    EXPECT_EQ (parameters[1]->getCurrentValueAsText(), "ITU-R BS.1770-1");
    EXPECT_EQ (parameters[7]->getCurrentValueAsText(), "Off");
    EXPECT_EQ (parameters[0]->getValue(), 1.0f);
    EXPECT_EQ (parameters[6]->getValue(), 0.0f);
}

TEST_P (OrvanePluginParameters, AutomationReachesThePlugin)
{
    auto plugin = loadPrepared<HostedPlugin> (GetParam());
    ASSERT_NE (plugin, nullptr);

    // 0.5 * 3 = 1.5 falls exactly halfway between options 1 and 2; the checks below expect the
    // upper one, K-14.
    plugin->findParameter ("Metering mode")->setValue (0.5f);
    plugin->findParameter ("Dim output")->setValue (1.0f);

    // A constant input: after the 1024-sample delay the output falls at 60 dB per second and holds
    // 0.1 times the input from one third of a second (16000 samples at 48 kHz) on.
    const int channels = plugin->getNumChannels();
    // The 20480 samples after the delay outlast the 16000-sample fall by 4480, so the last sample
    // lies on the held level. The total of 21504 is 42 whole blocks of 512.
    juce::AudioBuffer<float> input (channels, 1024 + 20480);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (input.getWritePointer (c), 0.5f, input.getNumSamples());
    const auto output = plugin->processInBlocks (input, 512);

    auto settings = settingsOf (*plugin);
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (valueIn (*settings, "metering_mode"), 14.0); // 0.5 of four options: index 2
    EXPECT_EQ (valueIn (*settings, "dim_output"), 1.0);
    EXPECT_EQ (plugin->findParameter ("Metering mode")->getCurrentValueAsText(), "K-14");

    // Sample 8000 is 6976 samples into the fall, about 8.7 dB down or roughly 0.18; an output that
    // is not dimmed would still be 0.5 here.
    EXPECT_LT (output.getSample (0, 8000), 0.4f);
    for (int c = 0; c < channels; ++c)
        EXPECT_NEAR (output.getSample (c, output.getNumSamples() - 1), 0.05f, 1.0e-5f) << c;
}

TEST_P (OrvanePluginParameters, SavedStateRestoresIntoAFreshInstance)
{
    auto source = loadPrepared<HostedPlugin> (GetParam());
    ASSERT_NE (source, nullptr);
    // Each value has to differ from a fresh instance's, because the last loop expects a
    // notification for every entry.
    const std::pair<const char*, float> changes[] = {
        {"Metering mode", 1.0f / 3.0f},
        {"Averaging algorithm", 0.0f},
        {"Show peaks", 1.0f},
        {"Discrete meter", 1.0f},
        {"Mute output", 1.0f},
    };
    for (const auto& [name, value] : changes)
        source->findParameter (name)->setValue (value);
    // The block carries the new values into the plug-in, so it has to run before the state is
    // taken.
    processOneBlock (*source);

    juce::MemoryBlock hostState;
    source->getInstance().getStateInformation (hostState);
    const auto component = HostedPlugin::componentStateOf (hostState);

    // JUCE's VST2-compatible chunk: "VstW" header, an "FBCh" bank ("CcnK") around the plug-in's own
    // block with the settings XML.
    ASSERT_GT (component.getSize(), 64u);
    EXPECT_TRUE (juce::String (static_cast<const char*> (component.getData()), 4) == "VstW");
    const auto* bytes = static_cast<const char*> (component.getData());
    // Searches the raw bytes, since binary data may hold zeros that would end a string search. A
    // tag must be exactly four characters long.
    const auto contains = [&] (const char* tag)
    {
        return std::search (bytes, bytes + component.getSize(), tag, tag + 4) != bytes + component.getSize();
    };
    EXPECT_TRUE (contains ("CcnK"));
    EXPECT_TRUE (contains ("FBCh"));
    const auto saved = HostedPlugin::settingsIn (component);
    ASSERT_NE (saved, nullptr);
    // The setting holds the K number, not the option's index: 1/3 selects option 1, K-12, saved as
    // 12.
    EXPECT_EQ (valueIn (*saved, "metering_mode"), 12.0);
    EXPECT_EQ (valueIn (*saved, "mute_output"), 1.0);

    auto target = loadPrepared<HostedPlugin> (GetParam());
    ASSERT_NE (target, nullptr);
    ChangeRecorder recorder;
    // Listening starts only after loading and preparing, so the recorder sees just what the
    // restore and the following block cause.
    for (auto* parameter : target->getInstance().getParameters())
        parameter->addListener (&recorder);

    target->getInstance().setStateInformation (hostState.getData(), (int)hostState.getSize());
    // Runs the message loop so that notifications posted during the restore are delivered before
    // the results are compared.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    processOneBlock (*target);

    const auto restored = settingsOf (*target);
    ASSERT_NE (restored, nullptr);
    // With false the comparison also requires the attributes in the same order.
    EXPECT_TRUE (restored->isEquivalentTo (saved.get(), false)) << restored->toString();

    const auto& sourceParameters = source->getInstance().getParameters();
    const auto& targetParameters = target->getInstance().getParameters();
    for (int i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ (targetParameters[i]->getValue(), sourceParameters[i]->getValue()) << visibleParameterNames[i];

    // The plug-in told the host about every value the restore changed.
    for (const auto& [name, value] : changes)
    {
        auto* parameter = target->findParameter (name);
        // The presence check has to come first: indexing the map with a missing key inserts 0.0,
        // which would pass for "Averaging algorithm", whose expected value is 0.
        ASSERT_TRUE (recorder.changes.count (parameter->getParameterIndex()) > 0) << name;
        EXPECT_FLOAT_EQ (recorder.changes[parameter->getParameterIndex()], parameter->getValue()) << name;
    }

    // The recorder is declared after the target and so destroyed before it; removing it leaves no
    // parameter pointing at a dead listener.
    for (auto* parameter : target->getInstance().getParameters())
        parameter->removeListener (&recorder);
}

INSTANTIATE_TEST_SUITE_P (Builds, OrvanePluginParameters, ::testing::Values (OrvaneBuild::stereo, OrvaneBuild::surround),
                          [] (const auto& info)
                          { return info.param == OrvaneBuild::stereo ? "Stereo" : "Surround"; });
