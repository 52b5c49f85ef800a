/*
 * Checks how a skin turns the state of the meter into group and attribute names, and which skin
 * file ends up in use when the requested one is absent, lies outside the skins directory or is
 * broken. Most tests write small skins into a temporary folder, load them, and then read back the
 * group names, an element or the messages captured meanwhile. Loading by name takes the name by
 * reference and rewrites it to the skin chosen, so the tests compare it afterwards. After a load,
 * selectGroups alone moves the same document to another state.
 */
#include "plugin/ui/OrvaneSkin.h"
#include "plugin/parameters/OrvaneParameters.h"
#include "quarn/skin/SkinTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace orvane;

using quarn::skin::test::DebugOutputCapture;
using quarn::skin::test::SkinFolder;

// One meter state together with the three names expected from it: the group searched for that
// state, the group to fall back to, and the background attribute.
struct GroupCase
{
    int channels, mode, algorithm;
    bool expanded, peaks;
    const char* current;
    const char* fallback;
    const char* attribute;
};

void PrintTo (const GroupCase& c, std::ostream* stream)
{
    *stream << c.channels << " channels, mode " << c.mode << ", algorithm " << c.algorithm
            << (c.expanded ? ", expanded" : "") << (c.peaks ? ", peaks" : "");
}

class OrvaneSkinGroupTest : public ::testing::TestWithParam<GroupCase>
{
};

// No skin is loaded here, so the names follow from the arguments alone. Two channels, mode 14 and
// algorithm 1 give "stereo_itu_k14"; the fallback is the same name without its mode part,
// "stereo_itu".
TEST_P (OrvaneSkinGroupTest, NamesGroupsAndBackgroundAttributeFromTheMeterState)
{
    const auto& c = GetParam();
    OrvaneSkin skin;
    skin.selectGroups (c.channels, c.mode, c.algorithm, c.expanded, c.peaks);
    EXPECT_EQ (skin.getCurrentGroupName(), c.current);
    EXPECT_EQ (skin.getFallbackGroupName(), c.fallback);
    EXPECT_EQ (skin.getBackgroundAttribute(), c.attribute);
}

// The last case covers values without a group of their own: three channels are treated as
// surround, and the unknown mode 7 as "normal".
INSTANTIATE_TEST_SUITE_P (
    OrvaneSkin, OrvaneSkinGroupTest,
    ::testing::Values (GroupCase{1, 0, 0, false, false, "stereo_rms_normal", "stereo_rms", "image_no_peaks"},
                       GroupCase{2, 14, 1, false, true, "stereo_itu_k14", "stereo_itu", "image_peaks"},
                       GroupCase{2, 12, 0, true, false, "stereo_rms_k12", "stereo_rms", "image_expanded_no_peaks"},
                       GroupCase{6, 20, 1, true, true, "surround_itu_k20", "surround_itu", "image_expanded_peaks"},
                       GroupCase{3, 7, 0, false, false, "surround_rms_normal", "surround_rms", "image_no_peaks"}),
    [] (const auto& info)
    { return std::to_string (info.param.channels) + "Channels_" + info.param.current; });

// Both groups hold an element of the same name, and its "from" attribute tells which group the
// lookup went to. The second lookup must follow the new state without the file being loaded again.
TEST (OrvaneSkin, ReselectsGroupsOfTheLoadedDocumentWhenTheStateChanges)
{
    SkinFolder folder;
    const auto file = folder.writeSkin ("<orvane-skin version='1.4'><default/>"
                                        "<stereo_rms_k20><e from='k20'/></stereo_rms_k20>"
                                        "<stereo_rms_k14><e from='k14'/></stereo_rms_k14></orvane-skin>");
    OrvaneSkin skin;
    ASSERT_TRUE (skin.loadSkin (file, 2, 20, 0, false, false));
    EXPECT_EQ (skin.findComponentElement ("e")->getStringAttribute ("from"), "k20");
    skin.selectGroups (2, 14, 0, false, false);
    EXPECT_EQ (skin.findComponentElement ("e")->getStringAttribute ("from"), "k14");
}

TEST (OrvaneSkin, FiveChannelsUseTheFivePointZeroGroupsOnlyWhenTheSkinHasThem)
{
    SkinFolder folder;
    const auto withGroups = folder.writeSkin ("<orvane-skin version='1.4'><default/><surround50_itu/><surround50_itu_k14/>"
                                              "<surround_itu_k14/></orvane-skin>",
                                              "With.skin");
    // This skin has just the six-channel group, so five channels have to make do with
    // "surround_itu_k14".
    const auto without = folder.writeSkin ("<orvane-skin version='1.4'><default/><surround_itu_k14/></orvane-skin>", "Without.skin");

    DebugOutputCapture capture;
    OrvaneSkin skin;
    ASSERT_TRUE (skin.loadSkin (withGroups, 5, 14, 1, false, false));
    EXPECT_EQ (skin.getCurrentGroupName(), "surround50_itu_k14");
    EXPECT_EQ (skin.getFallbackGroupName(), "surround50_itu");
    // The loaded skin offers both kinds of group, which shows that six channels do not pick up the
    // "surround50" ones merely because they exist.
    skin.selectGroups (6, 14, 1, false, false);
    EXPECT_EQ (skin.getCurrentGroupName(), "surround_itu_k14") << "5.1 keeps its own groups";

    ASSERT_TRUE (skin.loadSkin (without, 5, 14, 1, false, false));
    EXPECT_EQ (skin.getCurrentGroupName(), "surround_itu_k14");
    // Finding out whether a skin has "surround50" groups must stay silent: a skin without them is
    // a normal case and should not log a complaint.
    EXPECT_EQ (capture.count ("not found in settings"), 0) << capture.text();
}

//==============================================================================
class OrvaneSkinByNameTest : public ::testing::TestWithParam<const char*>
{
};

// Whatever the name, the outcome must be the same: one message about the requested file, one load
// of "Default.skin", and the name rewritten to "Default", which then goes back into the
// parameters.
TEST_P (OrvaneSkinByNameTest, NamesThatAreMissingOrLeaveTheSkinsDirectoryFallBackToDefault)
{
    SkinFolder folder;
    const auto skins = folder.getFolder().getChildFile ("orvane/skins");
    skins.createDirectory();
    folder.writeImage ("orvane/skins/bg.png", 20, 10);
    // The group and attribute match the state loaded below: two channels, mode 20, algorithm 1,
    // neither expanded nor peaks. Without a usable background the default would itself give way to
    // another skin.
    skins.getChildFile ("Default.skin").replaceWithText ("<orvane-skin version='1.4'><default/><stereo_itu_k20>"
                                                         "<background image_no_peaks='bg.png'/></stereo_itu_k20></orvane-skin>");

    // A skin file outside the skins directory that the name would reach.
    folder.getFolder().getChildFile ("orvane/Outside.skin").replaceWithText ("<orvane-skin version='1.4'><default/></orvane-skin>");
    skins.getChildFile ("sub").createDirectory();
    // Lies below the skins directory and is well formed, yet "sub/Inner" must not reach it: a skin
    // name stands for a file directly in that directory.
    skins.getChildFile ("sub/Inner.skin").replaceWithText ("<orvane-skin version='1.4'><default/></orvane-skin>");

    OrvaneParameters parameters (6, skins);
    juce::String name = GetParam();
    parameters.setSkinName (name);

    DebugOutputCapture capture;
    OrvaneSkin skin;
    EXPECT_TRUE (skin.loadSkinByName (skins, name, 2, 20, 1, false, false));
    // Stores the name a second time, now as rewritten by the load; the last expectation reads this
    // value back.
    parameters.setSkinName (name);

    // (A name with a line break spreads its message over two lines.)
    EXPECT_TRUE (juce::String (capture.text()).startsWith ("[Skin] file \"" + juce::String (GetParam()) + ".skin\" not found\n"));
    EXPECT_EQ (capture.count ("[Skin] loading file \"Default.skin\""), 1);
    EXPECT_EQ (parameters.skinName(), "Default");
}

// "Default\r\n" differs from a good name by its line break alone, and must be reported as not
// found rather than trimmed to "Default".
INSTANTIATE_TEST_SUITE_P (OrvaneSkin, OrvaneSkinByNameTest,
                          ::testing::Values ("Gone", "..\\Outside", "../Outside", "sub/Inner", "sub\\Inner", "..",
                                             "/tmp/Outside", "~/Outside", "C:Outside", "Default\r\n"),
                          [] (const auto& info)
                          {
                              // The characters that make these names hostile, spelt out.
                              std::string name;
                              // GoogleTest accepts only letters, digits and underscores in these
                              // names, so other characters become words: "../Outside" turns into
                              // "DotDotSlashOutside". Slash and backslash get different words,
                              // which keeps "sub/Inner" and "sub\\Inner" apart.
                              for (const char* c = info.param; *c != 0; ++c)
                              {
                                  switch (*c)
                                  {
                                      case '.':
                                          name += "Dot";
                                          break;
                                      case '/':
                                          name += "Slash";
                                          break;
                                      case '\\':
                                          name += "Backslash";
                                          break;
                                      case '~':
                                          name += "Tilde";
                                          break;
                                      case ':':
                                          name += "Colon";
                                          break;
                                      case '\r':
                                          name += "CR";
                                          break;
                                      case '\n':
                                          name += "LF";
                                          break;
                                      default:
                                          name += *c;
                                          break;
                                  }
                              }
                              return name;
                          });

//==============================================================================
struct FallbackCase
{
    const char* name;
    const char* requested;
    std::vector<const char*> brokenSkins; // of "Mine", "Default" and "Compact"; "Missing" is never written
    const char* used;                     // empty: none can be used
    // Text that must occur exactly once in the captured output, so a problem reported twice fails
    // too.
    const char* expectedProblem;
};

void PrintTo (const FallbackCase& fallbackCase, std::ostream* stream)
{
    *stream << fallbackCase.name;
}

class OrvaneSkinFallbackTest : public ::testing::TestWithParam<FallbackCase>
{
};

TEST_P (OrvaneSkinFallbackTest, ASkinThatCannotBeUsedGivesWayToAShippedOne)
{
    const auto& c = GetParam();
    SkinFolder folder;
    folder.writeImage ("bg.png", 30, 20);
    for (auto name : {"Mine", "Default", "Compact"})
    {
        // Compared as juce::String, since comparing two const char* would compare addresses and
        // not text.
        const bool broken = std::find_if (c.brokenSkins.begin(), c.brokenSkins.end(),
                                          [name] (const char* b)
                                          { return juce::String (b) == name; }) != c.brokenSkins.end();
        // Broken in turn: malformed XML, no background element, a background that is not a PNG.
        const juce::String text = !broken                            ? "<orvane-skin version='1.4'><default/><stereo_rms_normal><background image_no_peaks='bg.png'/></stereo_rms_normal></orvane-skin>"
                                  : juce::String (name) == "Mine"    ? "<orvane-skin version='1.4'>\n<default>\n</orvane-skin>"
                                  : juce::String (name) == "Default" ? "<orvane-skin version='1.4'><default/><stereo_rms_normal/></orvane-skin>"
                                                                     : "<orvane-skin version='1.4'><default/><stereo_rms_normal><background image_no_peaks='Mine.skin'/></stereo_rms_normal></orvane-skin>";
        // All three files are written whether broken or not. The broken "Compact" names
        // "Mine.skin" as its image, a file that exists but holds XML, so the load fails on the
        // format and not on an absent file.
        folder.writeSkin (text, juce::String (name) + ".skin");
    }

    DebugOutputCapture capture;
    OrvaneSkin skin;
    juce::String name = c.requested;
    EXPECT_EQ (skin.loadSkinByName (folder.getFolder(), name, 2, 0, 0, false, false), juce::String (c.used).isNotEmpty());
    // When nothing can be used the name still ends as "Default". In "noneUsable" the load goes
    // from "Mine" to "Default" to "Compact", returns false and leaves that name behind.
    EXPECT_EQ (name, juce::String (c.used).isNotEmpty() ? c.used : "Default");
    EXPECT_EQ (capture.count (c.expectedProblem), 1) << capture.text();

    if (juce::String (c.used).isNotEmpty())
    {
        juce::Component editor;
        juce::ImageComponent background;
        skin.buildBackground (background, editor);
        // The editor takes on the 30 x 20 size of bg.png, which shows that the skin settled on has
        // a background that really loads.
        EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 30, 20));
    }
}

INSTANTIATE_TEST_SUITE_P (
    OrvaneSkin, OrvaneSkinFallbackTest,
    ::testing::Values (
        FallbackCase{"malformedGivesWayToDefault", "Mine", {"Mine"}, "Default", "is not a valid skin: malformed XML at line 3"},
        FallbackCase{"missingGivesWayToDefault", "Missing", {}, "Default", "[Skin] file \"Missing.skin\" not found"},
        FallbackCase{"defaultWithoutBackgroundGivesWayToCompact", "Default", {"Default"}, "Compact", "[Skin] XML element \"stereo_rms_normal\" specifies no background image"},
        FallbackCase{"bothBrokenGiveWayToCompact", "Mine", {"Mine", "Default"}, "Compact", "[Skin] skin \"Default\" cannot be used: trying \"Compact\""},
        FallbackCase{"noneUsable", "Mine", {"Mine", "Default", "Compact"}, "", "Mine.skin\" refused: not a PNG file"}),
    [] (const auto& info)
    { return std::string (info.param.name); });

// Two dots inside a name are ordinary characters, unlike the name ".." or a path through it. The
// file is found, the name stays as it was and nothing is logged.
TEST (OrvaneSkin, LoadsANamedSkinThatExists)
{
    SkinFolder folder;
    folder.writeSkin ("<orvane-skin version='1.4'><default/></orvane-skin>", "Dark..Blue.skin");
    juce::String name = "Dark..Blue";
    DebugOutputCapture capture;
    OrvaneSkin skin;
    EXPECT_EQ (OrvaneSkin::findSkinFile (folder.getFolder(), name), folder.getFolder().getChildFile ("Dark..Blue.skin"));
    EXPECT_EQ (name, "Dark..Blue");
    EXPECT_EQ (capture.lines().size(), 0);
}
