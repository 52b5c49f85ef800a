// An Ardour 7 session (headless, ardour7-lua with the dummy backend) with one Orvane LV2 instance,
// saved, loaded and saved again: the plug-in's state that Ardour restores on loading comes back
// whole in the state Ardour saves from the plug-in afterwards, every parameter away from its default
// and a skin other than the default one. Ardour shows an LV2 plug-in's parameters (patch properties)
// to its scripts no more than it keeps them in the session file: they live in the plug-in's state
// string, in the session's plugins folder, which the test writes between the two runs.
#include "ArdourProcess.h"
#include <gtest/gtest.h>
#include "HostedLv2Plugin.h"

namespace
{
/** The values written into the saved state: each host-visible parameter away from its default
    (K-20, ITU-R BS.1770-1, the switches off) and the skin, with the values the state Ardour saves
    afterwards must hold. The surround build has no mono input (more than two channels): its
    restored state keeps "Mono input" off. */
struct StateValue
{
    const char* tag;
    const char* written;
    double stereo, surround;
};

const StateValue stateValues[] = {
    {"metering_mode", "12", 12, 12},
    {"averaging_algorithm", "0", 0, 0},
    {"expand_meter", "1", 1, 1},
    {"show_peaks", "1", 1, 1},
    {"peak_hold", "1", 1, 1},
    {"discrete_meter", "1", 1, 1},
    {"mono_input", "1", 1, 0},
    {"dim_output", "1", 1, 1},
    {"mute_output", "1", 1, 1},
    {"flip_channels", "1", 1, 1},
};
const juce::String writtenSkin ("Compact");

struct StateCase
{
    OrvaneBuild build;
    int channels;
};

void PrintTo (const StateCase& c, std::ostream* stream)
{
    PrintTo (c.build, stream);
}

/** The state.ttl of the plug-in's state the session file names (the plug-in's Processor's
    "state-dir"), or a missing file; the name of that folder in stateDir. */
juce::File stateFileOf (const juce::File& session, juce::String& stateDir)
{
    auto xml = juce::parseXML (session.getChildFile ("orvane.ardour"));
    if (xml == nullptr)
        return {};
    std::function<juce::File (const juce::XmlElement&)> find = [&] (const juce::XmlElement& element) -> juce::File
    {
        if (element.hasTagName ("Processor") && element.getStringAttribute ("type") == "lv2")
            if (auto* lv2 = element.getChildByName ("lv2"))
            {
                stateDir = lv2->getStringAttribute ("state-dir");
                return session.getChildFile ("plugins").getChildFile (element.getStringAttribute ("id")).getChildFile (stateDir).getChildFile ("state.ttl");
            }
        for (auto* child : element.getChildIterator())
            if (auto file = find (*child); file != juce::File())
                return file;
        return {};
    };
    return find (*xml);
}

class OrvanePluginLv2StateInArdour : public ::testing::TestWithParam<StateCase>
{
protected:
    void SetUp() override
    {
        if (!ardourLua.existsAsFile())
            GTEST_SKIP() << "Ardour 7 is not installed (Debian package ardour)";
        home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("orvane-ardour-lv2-state-", "");
        ASSERT_TRUE (home.createDirectory());
        writeArdourSettings (home);
    }

    void TearDown() override
    {
        if (home != juce::File())
            home.deleteRecursively();
    }

    juce::File home;
};
} // namespace

TEST_P (OrvanePluginLv2StateInArdour, ReloadedSessionRestoresEveryParameterAndTheSkin)
{
    const auto c = GetParam();
    ASSERT_TRUE (home.getChildFile (".lv2").createDirectory());
    int exitCode = 0;
    auto output = runArdourCommand (home, {"cp", "-a", HostedLv2Plugin::bundleOf (c.build).getFullPathName(), home.getChildFile (".lv2").getFullPathName()}, 60, exitCode);
    ASSERT_EQ (exitCode, 0) << output;

    const auto session = home.getChildFile ("session");
    const auto run = [&] (const char* mode)
    {
        return runArdourCommand (home, {ardourLua.getFullPathName(), juce::String (ORVANE_ARDOUR_LV2_STATE_SCRIPT), session.getFullPathName(), HostedLv2Plugin::uriOf (c.build), juce::String (c.channels), mode},
                                 240, exitCode);
    };
    output = run ("save");
    ASSERT_EQ (exitCode, 0) << output;
    ASSERT_TRUE (output.contains ("ORVANE saved")) << output;

    juce::String firstDir;
    const auto firstState = stateFileOf (session, firstDir);
    ASSERT_TRUE (firstState.existsAsFile()) << firstState.getFullPathName();
    const auto hostText = firstState.loadFileAsString();
    auto settings = HostedLv2Plugin::settingsIn ({hostText.toRawUTF8(), hostText.getNumBytesAsUTF8()});
    ASSERT_NE (settings, nullptr) << hostText;

    // The values written as a person would write them ("12", where the plug-in writes "12.000..."),
    // so that the plug-in's own state after loading differs in its text and Ardour saves it anew.
    for (const auto& value : stateValues)
    {
        auto* element = settings->getChildByName (value.tag);
        ASSERT_NE (element, nullptr) << value.tag << " in " << settings->toString();
        EXPECT_NE (element->getStringAttribute ("value").getDoubleValue(), value.stereo) << value.tag << " is off its default";
        element->setAttribute ("value", value.written);
    }
    auto* skin = settings->getChildByName ("skin");
    ASSERT_NE (skin, nullptr);
    EXPECT_NE (skin->getStringAttribute ("value"), writtenSkin);
    skin->setAttribute ("value", writtenSkin);

    juce::MemoryBlock component;
    juce::AudioProcessor::copyXmlToBinary (*settings, component);
    const int property = hostText.indexOf (":StateString>");
    const int open = hostText.indexOfChar (property, '"');
    const int close = hostText.indexOfChar (open + 1, '"');
    ASSERT_TRUE (property > 0 && open > property && close > open) << hostText;
    ASSERT_TRUE (firstState.replaceWithText (hostText.substring (0, open + 1) + component.toBase64Encoding() + hostText.substring (close)));

    output = run ("resave");
    ASSERT_EQ (exitCode, 0) << output;
    ASSERT_TRUE (output.contains ("ORVANE saved")) << output;

    juce::String secondDir;
    const auto secondState = stateFileOf (session, secondDir);
    EXPECT_NE (secondDir, firstDir) << "Ardour saved the plug-in's state anew";
    ASSERT_TRUE (secondState.existsAsFile()) << secondState.getFullPathName();
    const auto secondText = secondState.loadFileAsString();
    const auto restored = HostedLv2Plugin::settingsIn ({secondText.toRawUTF8(), secondText.getNumBytesAsUTF8()});
    ASSERT_NE (restored, nullptr) << secondText;

    for (const auto& value : stateValues)
    {
        auto* element = restored->getChildByName (value.tag);
        ASSERT_NE (element, nullptr) << value.tag;
        EXPECT_EQ (element->getStringAttribute ("value").getDoubleValue(), c.build == OrvaneBuild::stereo ? value.stereo : value.surround)
            << value.tag << " in " << restored->toString();
    }
    ASSERT_NE (restored->getChildByName ("skin"), nullptr);
    EXPECT_EQ (restored->getChildByName ("skin")->getStringAttribute ("value"), writtenSkin);
}

INSTANTIATE_TEST_SUITE_P (Builds, OrvanePluginLv2StateInArdour,
                          ::testing::Values (StateCase{OrvaneBuild::stereo, 2}, StateCase{OrvaneBuild::surround, 6}),
                          [] (const auto& info)
                          { return std::string (info.param.build == OrvaneBuild::stereo ? "Stereo" : "Surround"); });
