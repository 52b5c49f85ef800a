// A project saved and reloaded in Ardour 7 (headless, ardour7-lua with the dummy backend): the
// parameters set before saving come back after reloading from the plug-in's own state (the chunk in
// the session file), even with every value Ardour keeps beside the chunk overwritten.
#include "ArdourTest.h"
#include <gtest/gtest.h>
#include "HostedPlugin.h"

namespace
{
// The values of the results file's "<word> <index> <value>" lines, by index.
std::map<int, double> valuesIn (const juce::File& results, const juce::String& word)
{
    std::map<int, double> values;
    for (const auto& line : juce::StringArray::fromLines (results.loadFileAsString()))
    {
        const auto tokens = juce::StringArray::fromTokens (line, " ", "");
        if (tokens.size() == 3 && tokens[0] == word)
            values[tokens[1].getIntValue()] = tokens[2].getDoubleValue();
    }
    return values;
}

struct StateCase
{
    OrvaneBuild build;
    int channels;
};

void PrintTo (const StateCase& c, std::ostream* stream)
{
    PrintTo (c.build, stream);
    *stream << ", " << c.channels << " channels";
}

class OrvanePluginStateInArdour : public ArdourTest<StateCase>
{
protected:
    OrvanePluginStateInArdour() :
        ArdourTest ("orvane-ardour-state-")
    {
    }
};
} // namespace

TEST_P (OrvanePluginStateInArdour, ReloadedSessionGetsTheValuesFromThePluginState)
{
    const auto c = GetParam();
    const auto installError = installVst3Bundle (HostedPlugin::bundleOf (c.build));
    ASSERT_TRUE (installError.isEmpty()) << installError;

    const auto session = home.getChildFile ("session");
    const juce::StringArray script{ardourLua.getFullPathName(), juce::File (ORVANE_ARDOUR_STATE_SCRIPT).getFullPathName(),
                                   session.getFullPathName(), HostedPlugin::pluginNameOf (c.build), juce::String (c.channels)};

    // The values come from the script's results file, never from the output it shares with the log.
    const auto results = home.getChildFile ("results.txt");
    auto command = script;
    command.addArray ({"save", results.getFullPathName()});
    int exitCode = 0;
    auto output = runArdourCommand (home, command, 240, exitCode);
    ASSERT_EQ (exitCode, 0) << output;
    const auto saved = valuesIn (results, "saved");
    ASSERT_EQ (saved.size(), 10u) << output;

    // The session file: the plug-in's chunk holds JUCE's VST2-compatible wrapping around our settings.
    const auto sessionFile = session.getChildFile ("orvane.ardour");
    auto xml = juce::parseXML (sessionFile);
    ASSERT_NE (xml, nullptr);
    juce::XmlElement* chunk = nullptr;
    std::function<void (juce::XmlElement&)> findChunk = [&] (juce::XmlElement& e)
    {
        for (auto* child : e.getChildIterator())
        {
            if (child->hasTagName ("chunk") && e.hasTagName ("vst3"))
                chunk = child;
            findChunk (*child);
        }
    };
    findChunk (*xml);
    ASSERT_NE (chunk, nullptr);
    juce::MemoryBlock state;
    {
        juce::MemoryOutputStream decoded (state, false);
        ASSERT_TRUE (juce::Base64::convertFromBase64 (decoded, chunk->getAllSubText().trim()));
    }
    const std::string bytes (static_cast<const char*> (state.getData()), state.getSize());
    EXPECT_NE (bytes.find ("VstW"), std::string::npos);
    EXPECT_NE (bytes.find ("CcnK"), std::string::npos);
    EXPECT_NE (bytes.find ("FBCh"), std::string::npos);
    EXPECT_NE (bytes.find ("<metering_mode value=\"14.00000000000000000000\"/>"), std::string::npos);
    EXPECT_NE (bytes.find ("<dim_output value=\"1.00000000000000000000\"/>"), std::string::npos);

    // Ardour keeps its own copy of each value beside the chunk; zero them all, so that only the
    // plug-in's state can bring the values back.
    auto text = sessionFile.loadFileAsString();
    for (const auto* tag : {"<Port id=\"", "<Controllable name=\""})
    {
        juce::String rewritten;
        int position = 0;
        for (int found; (found = text.indexOf (position, tag)) >= 0;)
        {
            const int valueStart = text.indexOf (found, "value=\"") + 7;
            const int valueEnd = text.indexOf (valueStart, "\"");
            rewritten << text.substring (position, valueStart) << "0";
            position = valueEnd;
        }
        text = rewritten + text.substring (position);
    }
    ASSERT_TRUE (sessionFile.replaceWithText (text));

    command = script;
    command.addArray ({"load", results.getFullPathName()});
    output = runArdourCommand (home, command, 240, exitCode);
    ASSERT_EQ (exitCode, 0) << output;
    const auto loaded = valuesIn (results, "loaded");
    ASSERT_EQ (loaded.size(), 10u) << output;

    const double expected[] = {2.0 / 3.0, 0, 0, 1, 0, 0, 0, 1, 0, 0};
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_NEAR (loaded.at (i), expected[i], 1.0e-5) << i;
        EXPECT_NEAR (saved.at (i), i == 0 ? 0.5 : expected[i], 1.0e-5) << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Builds, OrvanePluginStateInArdour,
                          ::testing::Values (StateCase{OrvaneBuild::stereo, 2}, StateCase{OrvaneBuild::surround, 6}),
                          [] (const auto& info)
                          { return std::string (info.param.build == OrvaneBuild::stereo ? "Stereo" : "Surround"); });
