/*
 * Checks the parameter table: its defaults, the conversion between normalized, real and displayed
 * values, its XML form and the choice of the default skin. A normalized value snaps to an option,
 * and that option's real value is what the XML holds, so reading back gives the snapped position
 * and not the number first set. The table is built from a validation channel count, which sets
 * that parameter's options, and a skins directory, which can supply the first skin name. Each test
 * runs on the fixture's private folders.
 */
#include <gtest/gtest.h>
#include "plugin/parameters/OrvaneParameters.h"
#include "quarn/skin/SkinTestSupport.h"

using namespace orvane;

namespace
{
// Each test gets a skins directory and a user configuration folder of its own, so that tests running
// in parallel never share a default-skin file, and the real user's is never read.
struct OrvaneParametersTest : ::testing::Test
{
    quarn::skin::test::ScopedConfigHome configHome;
    juce::TemporaryFile folder;
    // Initialized from folder, so it must stay declared after it. Neither the skins directory nor
    // its parent is created here; tests that need them do so.
    juce::File skins = folder.getFile().getChildFile ("orvane/skins");

    // TemporaryFile would delete a single file or an empty folder, not a tree, so whatever a test
    // put under this path is removed here.
    void TearDown() override { folder.getFile().deleteRecursively(); }
};

// In index order: the position of a name is its parameter's index, so a new parameter needs its
// entry at the same place here and in the three arrays of the defaults test.
const char* const names[] = {
    "Metering mode", "Averaging algorithm", "Expand meter", "Show peaks", "Peak hold", "Discrete meter",
    "Mono input", "Dim output", "Mute output", "Flip channels", "Validation file",
    "Validation audio channel", "Validate average meter level", "Validate peak meter level",
    "Validate maximum peak level", "Validate true peak meter level", "Validate maximum true peak level",
    "Validate stereo meter value", "Validate phase correlation", "Validation output format", "Skin",
    "Follow transport", "Loudness strip", "Loudness target", "Loudness relative to target", "Validate loudness"};
} // namespace

TEST_F (OrvaneParametersTest, FreshTableHoldsTheDefaults)
{
    OrvaneParameters p (6, skins);
    EXPECT_EQ (p.count (true), 26);
    EXPECT_EQ (p.count (false), 10);

    for (int i = 0; i < 26; ++i)
    {
        EXPECT_EQ (p.displayNameAt (i), names[i]);
        // A new table starts with its change flags set although nothing was altered yet.
        EXPECT_TRUE (p.isChangedAt (i)) << i;
    }

    const char* const texts[] = {"K-20", "ITU-R BS.1770-1", "Off", "Off", "Off", "Off", "Off", "Off", "Off",
                                 "Off", "", "All", "On", "On", "Off", "Off", "Off", "Off", "Off", "Full", "Default",
                                 "Off", "Off", "-23 LUFS", "Off", "Off"};
    // The normalized value is the option's position in its list, not its size: K-20 is the last
    // option and gives 1, while "All" and -23 LUFS come first and give 0 although their real
    // values are -1 and -23.
    const float normalized[] = {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const int real[] = {20, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, -23, 0, 0};

    for (int i = 0; i < 26; ++i)
    {
        if (i == OrvaneParameters::skin)
            continue;
        EXPECT_EQ (p.displayTextAt (i), texts[i]) << i;
        EXPECT_EQ (p.normalizedValueAt (i), normalized[i]) << i;
        EXPECT_EQ (p.realValueRoundedAt (i), real[i]) << i;
    }
}

TEST_F (OrvaneParametersTest, TagsOfTheSettingsElement)
{
    OrvaneParameters p (2, skins);
    const auto xml = p.toXml();
    EXPECT_EQ (xml.getTagName(), "ORVANE_SETTINGS");
    EXPECT_EQ (xml.getStringAttribute ("version"), ORVANE_VERSION);
    // Stops here on a wrong count, as getChildElement gives null past the last child and the next
    // lines dereference it.
    ASSERT_EQ (xml.getNumChildElements(), 26);
    EXPECT_EQ (xml.getChildElement (0)->getTagName(), "metering_mode");
    EXPECT_EQ (xml.getChildElement (0)->getStringAttribute ("value"), "20.00000000000000000000");
    EXPECT_EQ (xml.getChildElement (11)->getTagName(), "validation_audio_channel");
    EXPECT_EQ (xml.getChildElement (11)->getStringAttribute ("value"), "-1.00000000000000000000");
    EXPECT_EQ (xml.getChildElement (15)->getTagName(), "validate_true_peak_meter_level");
    EXPECT_EQ (xml.getChildElement (20)->getTagName(), "skin");
    EXPECT_EQ (xml.getChildElement (20)->getStringAttribute ("value"), "Default");
    EXPECT_EQ (xml.getChildElement (21)->getTagName(), "follow_transport");
    EXPECT_EQ (xml.getChildElement (23)->getTagName(), "loudness_target");
    EXPECT_EQ (xml.getChildElement (23)->getStringAttribute ("value"), "-23.00000000000000000000");
    EXPECT_EQ (xml.getChildElement (25)->getTagName(), "validate_loudness");
}

TEST_F (OrvaneParametersTest, HalfOnMeteringModeIsK14ReadBackAsTwoThirds)
{
    OrvaneParameters p (6, skins);
    // 0.5 lies midway between the options at 1/3 and 2/3 and goes to the upper one.
    p.setNormalizedValueAt (OrvaneParameters::meteringMode, 0.5f);
    EXPECT_EQ (p.displayTextAt (OrvaneParameters::meteringMode), "K-14");
    EXPECT_EQ (p.realValueRoundedAt (OrvaneParameters::meteringMode), 14);
    EXPECT_FLOAT_EQ (p.normalizedValueAt (OrvaneParameters::meteringMode), 2.0f / 3.0f);
}

TEST_F (OrvaneParametersTest, ValidationChannelOptionsFollowTheBuild)
{
    OrvaneParameters stereo (OrvaneBuildVariant::stereo().validationChannelCount, skins);
    OrvaneParameters surround (OrvaneBuildVariant::surround().validationChannelCount, skins);
    const int channel = OrvaneParameters::validationAudioChannel;

    // The options are "All" and then the channels, so 0.5 lands on step 0.5 * 2 = 1 in stereo and
    // 0.5 * 6 = 3 in surround. The text counts channels from 1, the real value from 0.
    stereo.setNormalizedValueAt (channel, 0.5f);
    surround.setNormalizedValueAt (channel, 0.5f);
    EXPECT_EQ (stereo.displayTextAt (channel), "1");
    EXPECT_EQ (stereo.realValueRoundedAt (channel), 0);
    EXPECT_EQ (surround.displayTextAt (channel), "3");
    EXPECT_EQ (surround.realValueRoundedAt (channel), 2);

    stereo.setNormalizedValueAt (channel, 1.0f);
    surround.setNormalizedValueAt (channel, 1.0f);
    EXPECT_EQ (stereo.displayTextAt (channel), "2");
    EXPECT_EQ (surround.displayTextAt (channel), "6");
}

TEST_F (OrvaneParametersTest, DefaultSkinComesFromTheUserFileThenTheSkinsDirectoryAndNothingIsWritten)
{
    const auto besideSkins = OrvaneParameters::defaultSkinFile (skins);
    const auto userFile = configHome.defaultSkinFile();

    // Neither file: "Default", and neither is created (the skins directory may be read-only).
    EXPECT_EQ (OrvaneParameters (2, skins).skinName(), "Default");
    EXPECT_FALSE (besideSkins.exists());
    EXPECT_FALSE (userFile.exists());

    ASSERT_TRUE (skins.createDirectory().wasOk());
    // The two true arguments write UTF-16 with a byte-order mark, so the reader has to cope with
    // that encoding.
    ASSERT_TRUE (besideSkins.replaceWithText ("Night", true, true, "\r\n"));
    EXPECT_EQ (OrvaneParameters (2, skins).skinName(), "Night");

    // The user's file wins; an editor's final line break is not part of the name.
    ASSERT_TRUE (userFile.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (userFile.replaceWithText ("Dark Studio\n", true, true, "\r\n"));
    EXPECT_EQ (OrvaneParameters (2, skins).skinName(), "Dark Studio");
}

TEST_F (OrvaneParametersTest, AnUnreadableSkinsDirectoryGivesDefault)
{
    // A file where the directory should be: no default-skin file can be read from it.
    ASSERT_TRUE (skins.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (skins.replaceWithText ("not a folder"));
    OrvaneParameters p (2, skins);
    EXPECT_EQ (p.skinName(), "Default");
}

TEST_F (OrvaneParametersTest, RoundTripThroughXmlText)
{
    OrvaneParameters source (6, skins);
    source.setNormalizedValueAt (OrvaneParameters::meteringMode, 1.0f / 3.0f);
    source.setNormalizedValueAt (OrvaneParameters::averagingAlgorithm, 0.0f);
    source.setNormalizedValueAt (OrvaneParameters::dimOutput, 1.0f);
    source.setNormalizedValueAt (OrvaneParameters::validationAudioChannel, 1.0f);
    source.setNormalizedValueAt (OrvaneParameters::validationOutputFormat, 1.0f);
    // Separators and length don't matter to the table, which has to hand the name back unaltered.
    source.setSkinName ("../..\\etc/passwd " + juce::String::repeatedString ("x", 100000));
    source.setDisplayTextAt (OrvaneParameters::validationFileIndex, "/no/such/file.wav");

    OrvaneParameters target (6, skins);
    // Goes through text, not straight from element to element, so that escaping and number
    // formatting are covered too.
    const auto xml = juce::parseXML (source.toXml().toString());
    target.readXml (xml.get());

    for (int i = 0; i < 21; ++i)
    {
        EXPECT_EQ (target.displayTextAt (i), source.displayTextAt (i)) << i;
        EXPECT_EQ (target.normalizedValueAt (i), source.normalizedValueAt (i)) << i;
    }
    EXPECT_EQ (target.validationFile(), juce::File());
}

TEST_F (OrvaneParametersTest, SettingsWithoutSkinKeepTheDefaultSkin)
{
    ASSERT_TRUE (skins.createDirectory().wasOk());
    ASSERT_TRUE (OrvaneParameters::defaultSkinFile (skins).replaceWithText ("Night", true, true, "\r\n"));
    OrvaneParameters p (6, skins);
    const auto xml = juce::parseXML ("<ORVANE_SETTINGS><metering_mode value=\"12\"/></ORVANE_SETTINGS>");
    p.readXml (xml.get());
    // Missing numbers go back to their defaults, but a missing skin gives the name from the
    // default-skin file, not "Default".
    EXPECT_EQ (p.skinName(), "Night");
    EXPECT_EQ (p.realValueRoundedAt (OrvaneParameters::meteringMode), 12);
    EXPECT_EQ (p.realValueRoundedAt (OrvaneParameters::averagingAlgorithm), 1); // missing: back to its default
}

TEST_F (OrvaneParametersTest, ValidationFileMustExist)
{
    OrvaneParameters p (2, skins);
    juce::TemporaryFile audio (".wav");
    // The file has to be written, as TemporaryFile only picks a name; four bytes are enough
    // because the contents don't decide whether it is accepted.
    ASSERT_TRUE (audio.getFile().replaceWithText ("RIFF"));

    p.setValidationFile (juce::File ("/no/such/file.wav"));
    EXPECT_EQ (p.displayTextAt (OrvaneParameters::validationFileIndex), "");
    p.setValidationFile (audio.getFile());
    EXPECT_EQ (p.validationFile(), audio.getFile());
    // A relative path is refused and also clears the file accepted just before.
    p.setDisplayTextAt (OrvaneParameters::validationFileIndex, "relative/name.wav");
    EXPECT_EQ (p.validationFile(), juce::File());
}
