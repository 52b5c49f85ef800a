#include "quarn/skin/Skin.h"
#include "quarn/skin/SkinTestSupport.h"
#include "quarn/widgets/MeterBar.h"
#include "quarn/widgets/MeterOrientation.h"
#include "quarn/widgets/NeedleMeter.h"
#include "quarn/widgets/StateLabel.h"

#include <gtest/gtest.h>

using quarn::skin::test::DebugOutputCapture;
using quarn::skin::test::SkinFolder;

namespace
{
/** A skin whose groups the test chooses (the plug-in derives them from the meter state). */
class TestSkin : public quarn::skin::Skin
{
public:
    TestSkin (const juce::String& current = "current", const juce::String& fallback = "fallback",
              const juce::String& attribute = "image_no_peaks")
    {
        setGroupNames (current, fallback);
        setBackgroundAttribute (attribute);
    }

    bool load (const juce::File& file) { return loadFile (file, "orvane-skin", "1.4"); }
};

juce::String skinText (const juce::String& body, const juce::String& rootAttributes = "version=\"1.4\" path=\"images\"")
{
    return "<?xml version=\"1.0\"?>\n<orvane-skin " + rootAttributes + ">\n" + body + "\n</orvane-skin>\n";
}

const juce::String minimalGroups = "<default/><current/>";
} // namespace

//==============================================================================
struct BrokenSkinCase
{
    const char* description;
    const char* fileText; // nullptr: no file at all
    bool withImageFolder;
    const char* expectedMessage;
};

class SkinBrokenFileTest : public ::testing::TestWithParam<BrokenSkinCase>
{
};

TEST_P (SkinBrokenFileTest, FailsWithItsMessageAndLeavesNoDocument)
{
    const auto& c = GetParam();
    SkinFolder folder;
    auto file = folder.getFolder().getChildFile ("Broken.skin");
    if (c.fileText != nullptr)
        file = folder.writeSkin (c.fileText, "Broken.skin");
    if (c.withImageFolder)
        folder.getFolder().getChildFile ("images").createDirectory();

    TestSkin skin;
    DebugOutputCapture capture;
    EXPECT_FALSE (skin.load (file)) << c.description;
    EXPECT_FALSE (skin.hasDocument());

    const auto expected = juce::String (c.expectedMessage).replace ("PATH", file.getFullPathName())
                              .replace ("IMAGES", folder.getFolder().getChildFile ("images").getFullPathName());
    EXPECT_EQ (capture.lines()[0], "[Skin] loading file \"Broken.skin\"");
    EXPECT_EQ (capture.count (expected), 1) << c.description << "\n" << capture.text();

    // Afterwards components are not found silently, settings with M8, and no background is built.
    const auto linesBefore = capture.lines().size();
    EXPECT_EQ (skin.findComponentElement ("button_k20"), nullptr);
    EXPECT_EQ (capture.lines().size(), linesBefore);
    EXPECT_EQ (skin.findSettingElement ("orvane_segment"), nullptr);
    EXPECT_EQ (capture.count ("[Skin] settings group not found"), 1);

    juce::Component editor;
    editor.setSize (123, 45);
    juce::ImageComponent background;
    skin.buildBackground (background, editor);
    EXPECT_EQ (editor.getWidth(), 123);
}

INSTANTIATE_TEST_SUITE_P (
    Skin, SkinBrokenFileTest,
    ::testing::Values (
        BrokenSkinCase { "missing file", nullptr, true, "[Skin] file \"PATH\" not found" },
        BrokenSkinCase { "not XML", "this is { not xml", true, "[Skin] file \"PATH\" not found" },
        BrokenSkinCase { "empty file", "", true, "[Skin] file \"PATH\" not found" },
        BrokenSkinCase { "self-referencing entity",
                         "<!DOCTYPE orvane-skin [<!ENTITY a \"&a;\">]><orvane-skin version=\"1.4\" path=\"images\"><default x=\"&a;\"/></orvane-skin>",
                         true, "[Skin] file \"PATH\" not found" },
        BrokenSkinCase { "processing instruction followed by text in an element (the parser would hang)",
                         "<?xml version=\"1.0\"?>\n<orvane-skin version=\"1.4\" path=\"images\"><default>x<?p?>y</default></orvane-skin>",
                         true, "[Skin] file \"PATH\" not found" },
        BrokenSkinCase { "wrong root", "<other-skin version=\"1.4\" path=\"images\"><default/></other-skin>", true,
                         "[Skin] XML file not valid" },
        BrokenSkinCase { "no default group", "<orvane-skin version=\"1.4\" path=\"images\"><current/></orvane-skin>", true,
                         "[Skin] XML file not valid" },
        BrokenSkinCase { "image folder missing", "<orvane-skin version=\"1.4\" path=\"images\"><default/></orvane-skin>", false,
                         "[Skin] directory \"IMAGES\" not found" }));

TEST (Skin, ToleratesAWrongOrMissingVersionAndAMissingCurrentGroup)
{
    SkinFolder folder;
    TestSkin skin ("stereo_rms_k20", "stereo_rms");
    DebugOutputCapture capture;

    // No "version" and no "path": the message names an empty version, images come from the skin's folder.
    ASSERT_TRUE (skin.load (folder.writeSkin ("<orvane-skin><default/></orvane-skin>")));
    EXPECT_EQ (capture.count ("[Skin] file \"Test.skin\" has incompatible version number \"\""), 1);
    EXPECT_EQ (capture.count ("[Skin] XML element \"stereo_rms_k20\" not found in settings"), 1);
    EXPECT_EQ (skin.getImageFolder(), folder.getFolder());

    ASSERT_TRUE (skin.load (folder.writeSkin ("<orvane-skin version=\"1.3\"><DEFAULT/><STEREO_RMS_K20/></orvane-skin>")));
    EXPECT_EQ (capture.count ("has incompatible version number \"1.3\""), 1);
    EXPECT_EQ (capture.count ("not found in settings"), 1) << "tags match ignoring case";
}

TEST (Skin, FindsComponentsInCurrentThenFallbackThenDefault)
{
    SkinFolder folder;
    folder.getFolder().getChildFile ("images").createDirectory();
    TestSkin skin;
    ASSERT_TRUE (skin.load (folder.writeSkin (skinText (
        "<default><a from='default'/><b from='default'/><c from='default'/></default>"
        "<fallback><a from='fallback'/><b from='fallback'/></fallback>"
        "<current><a from='current'/></current>"))));

    DebugOutputCapture capture;
    EXPECT_EQ (skin.findComponentElement ("a")->getStringAttribute ("from"), "current");
    EXPECT_EQ (skin.findComponentElement ("b")->getStringAttribute ("from"), "fallback");
    EXPECT_EQ (skin.findComponentElement ("c")->getStringAttribute ("from"), "default");
    EXPECT_EQ (capture.lines().size(), 0);

    EXPECT_EQ (skin.findComponentElement ("d"), nullptr);
    EXPECT_EQ (capture.lines()[0], "[Skin] XML element \"d\" not found");
}

TEST (Skin, ReadsSettingsAndAttributesWithTheirDefaults)
{
    SkinFolder folder;
    folder.getFolder().getChildFile ("images").createDirectory();
    TestSkin skin;
    ASSERT_TRUE (skin.load (folder.writeSkin (skinText (
        "<settings><orvane_segment height='7'/><colour hue='0.5' alpha='0.25'/>"
        "<odd a=' 42px' b='-13' c='abc' d='99999999999' e='-2147483648' f='-99999999999'/></settings>"
        + minimalGroups))));

    DebugOutputCapture capture;
    EXPECT_EQ (skin.intAttribute (skin.findSettingElement ("orvane_segment"), "height", 5), 7);
    EXPECT_EQ (skin.intAttribute (skin.findSettingElement ("orvane_missing"), "height", 5), 5);
    EXPECT_EQ (capture.count ("[Skin] XML element \"orvane_missing\" not found in settings"), 1);

    const auto* odd = skin.findSettingElement ("odd");
    EXPECT_EQ (skin.intAttribute (odd, "a", 0), 42);
    EXPECT_EQ (skin.intAttribute (odd, "b", 0), -13);
    EXPECT_EQ (skin.intAttribute (odd, "c", 5), 0);
    EXPECT_EQ (skin.intAttribute (odd, "absent", 5), 5);
    EXPECT_EQ (skin.intAttribute (odd, "d", 0), std::numeric_limits<int>::max());
    EXPECT_EQ (skin.intAttribute (odd, "e", 0), std::numeric_limits<int>::min());
    EXPECT_EQ (skin.intAttribute (odd, "f", 0), std::numeric_limits<int>::min());

    const auto colour = skin.colourFromElement (skin.findSettingElement ("colour"), 0.18f);
    EXPECT_EQ (colour, juce::Colour::fromHSV (0.5f, 1.0f, 1.0f, 0.25f));
    EXPECT_EQ (skin.colourFromElement (nullptr, 0.18f), juce::Colour::fromHSV (0.18f, 1.0f, 1.0f, 1.0f));
}

//==============================================================================
struct OriginCase
{
    const char* originOfY;
    int expectedY;
};

void PrintTo (const OriginCase& c, std::ostream* stream)
{
    *stream << "origin_of_y '" << c.originOfY << "', y " << c.expectedY;
}

class SkinOriginTest : public ::testing::TestWithParam<OriginCase>
{
};

TEST_P (SkinOriginTest, PlacesAButtonFromTheTopOrTheBottom)
{
    SkinFolder folder;
    folder.writeImage ("images/bg.png", 300, 400);
    folder.writeImage ("images/on.png", 30, 20);
    folder.writeImage ("images/off.png", 30, 20);
    TestSkin skin;
    ASSERT_TRUE (skin.load (folder.writeSkin (skinText (
        "<default><button x='15' y='10' image_on='on.png' image_off='off.png'/></default>"
        "<current><background image_no_peaks='bg.png'/></current>",
        "version='1.4' path='images' origin_of_y='" + juce::String (GetParam().originOfY) + "'"))));

    juce::Component editor;
    juce::ImageComponent background;
    skin.buildBackground (background, editor);
    juce::ImageButton button;
    skin.styleButton ("button", button);
    EXPECT_EQ (button.getPosition(), juce::Point<int> (15, GetParam().expectedY));
}

INSTANTIATE_TEST_SUITE_P (Skin, SkinOriginTest,
                          ::testing::Values (OriginCase { "bottom", 370 }, OriginCase { "Bottom", 10 },
                                             OriginCase { "top", 10 }, OriginCase { "", 10 }),
                          [] (const auto& info)
                          {
                              const std::string origin (info.param.originOfY);
                              return "OriginOfY_" + (origin.empty() ? std::string ("Unset") : origin);
                          });

TEST (Skin, StylesAButtonWithHalfOpacityOnImageUnderTheMouse)
{
    SkinFolder folder;
    folder.writeImage ("images/on.png", 40, 20, juce::Colour (0xff20c040));
    folder.writeImage ("images/off.png", 40, 20, juce::Colour (0xff404040));
    folder.writeImage ("images/over.png", 40, 20, juce::Colour (0xff0000ff));
    TestSkin skin;
    ASSERT_TRUE (skin.load (folder.writeSkin (skinText (
        "<default><plain x='5' y='6' image_on='on.png' image_off='off.png'/>"
        "<withover image_on='on.png' image_off='off.png' image_over='over.png'/></default><current/>"))));

    juce::ImageButton plain, withOver;
    skin.styleButton ("plain", plain);
    skin.styleButton ("withover", withOver);

    EXPECT_EQ (plain.getBounds(), juce::Rectangle<int> (5, 6, 40, 20));
    EXPECT_EQ (plain.getNormalImage().getPixelAt (3, 3), juce::Colour (0xff404040));
    EXPECT_EQ (plain.getDownImage().getPixelAt (3, 3), juce::Colour (0xff20c040));
    const auto over = plain.getOverImage().getPixelAt (3, 3);
    EXPECT_NEAR (over.getAlpha(), 128, 1);
    EXPECT_EQ (over.withAlpha ((juce::uint8) 255), juce::Colour (0xff20c040));
    EXPECT_EQ (withOver.getOverImage().getPixelAt (3, 3), juce::Colour (0xff0000ff));

    // A missing element leaves the button as it was.
    DebugOutputCapture capture;
    skin.styleButton ("absent", plain);
    EXPECT_EQ (plain.getBounds(), juce::Rectangle<int> (5, 6, 40, 20));
    EXPECT_EQ (capture.count ("[Skin] XML element \"absent\" not found"), 1);
}

TEST (Skin, StylesAMeterBarWithItsSegmentWidthAndOrientation)
{
    SkinFolder folder;
    folder.getFolder().getChildFile ("images").createDirectory();
    TestSkin skin;
    ASSERT_TRUE (skin.load (folder.writeSkin (skinText (
        "<default><narrow x='3' y='4' segment_width='3'/><four segment_width='4'/>"
        "<flat segment_width='12' vertical='no'/><unset/></default><current/>"))));

    DebugOutputCapture capture;
    quarn::widgets::MeterBar narrow, four, flat, unset;
    skin.styleMeterBar ("narrow", narrow);
    skin.styleMeterBar ("four", four);
    skin.styleMeterBar ("flat", flat);
    EXPECT_EQ (narrow.getSegmentWidth(), 8);
    EXPECT_EQ (narrow.getPosition(), juce::Point<int> (3, 4));
    EXPECT_EQ (narrow.getOrientation(), quarn::widgets::MeterOrientation::vertical);
    EXPECT_EQ (four.getSegmentWidth(), 4);
    EXPECT_EQ (flat.getOrientation(), quarn::widgets::MeterOrientation::horizontal);
    EXPECT_EQ (capture.count ("[Skin] segment width for \"narrow\" not set"), 1);
    EXPECT_EQ (capture.lines().size(), 1);

    skin.styleMeterBar ("unset", unset);
    EXPECT_EQ (unset.getSegmentWidth(), 8);
    EXPECT_EQ (capture.count ("[Skin] segment width for \"unset\" not set"), 1);
}

TEST (Skin, StylesStateLabelsAndNeedleMeters)
{
    SkinFolder folder;
    folder.writeImage ("images/off.png", 40, 16);
    folder.writeImage ("images/on.png", 40, 16);
    folder.writeImage ("images/odd.png", 38, 15);
    folder.writeImage ("images/scale.png", 200, 20);
    folder.writeImage ("images/needle.png", 3, 12);
    TestSkin skin;
    ASSERT_TRUE (skin.load (folder.writeSkin (skinText (
        "<default><label x='7' y='8' image_off='off.png' image_on='on.png' colour_off='808080'/>"
        "<oddlabel image_off='off.png' image_on='on.png' image_active='odd.png'/>"
        "<needle x='10' y='500' image='scale.png' image_needle='needle.png' spacing_left='4'/></default><current/>"))));

    DebugOutputCapture capture;
    quarn::widgets::StateLabel label, oddLabel;
    skin.styleStateLabel ("label", label);
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (7, 8, 40, 16));
    EXPECT_EQ (label.getLabelColour(), juce::Colour (0xff808080));
    EXPECT_EQ (capture.lines().size(), 0) << "the on image stands in for the active one";

    skin.styleStateLabel ("oddlabel", oddLabel);
    EXPECT_EQ (capture.count ("[Skin] width of image files for \"oddlabel\" differs"), 1);
    EXPECT_EQ (capture.count ("[Skin] height of image files for \"oddlabel\" differs"), 1);

    quarn::widgets::NeedleMeter needle;
    skin.styleNeedleMeter ("needle", needle);
    EXPECT_EQ (needle.getBounds(), juce::Rectangle<int> (10, 500, 200, 20));
    EXPECT_EQ (needle.getTravel(), 200 - 8 - 3);
}

TEST (Skin, ElementBoundsReadMissingSizesFromTheElementAndStayWithinLimits)
{
    SkinFolder folder;
    folder.getFolder().getChildFile ("images").createDirectory();
    TestSkin skin;
    ASSERT_TRUE (skin.load (folder.writeSkin (skinText (
        "<default><sized x='2' y='3' width='50' height='60'/>"
        "<huge x='2147483647' y='-2147483648' width='2147483647' height='2147483647'/>"
        "<negative x='10' y='10' width='-4' height='-6'/></default><current/>"))));

    EXPECT_EQ (skin.elementBounds (skin.findComponentElement ("sized"), -1, -1), juce::Rectangle<int> (2, 3, 50, 60));
    EXPECT_EQ (skin.elementBounds (skin.findComponentElement ("sized"), 5, 6), juce::Rectangle<int> (2, 3, 5, 6));
    EXPECT_EQ (skin.elementBounds (skin.findComponentElement ("negative"), -1, -1), juce::Rectangle<int> (6, 4, 4, 6));

    const auto huge = skin.elementBounds (skin.findComponentElement ("huge"), -1, -1);
    EXPECT_LE (huge.getRight(), 1 << 21);
    EXPECT_GE (huge.getY(), -(1 << 21));
}

//==============================================================================
TEST (Skin, BuildsTheBackgroundWithItsGraduationsAndSkipsMissingOnes)
{
    SkinFolder folder;
    folder.writeImage ("images/bg.png", 100, 200, juce::Colours::black);
    folder.writeImage ("images/scale.png", 10, 20, juce::Colours::red);
    folder.writeImage ("images/scale_expanded.png", 10, 20, juce::Colours::blue);
    folder.getFolder().getChildFile ("images/garbage.png").replaceWithText ("not an image");
    TestSkin skin ("current", "fallback", "image_no_peaks");
    ASSERT_TRUE (skin.load (folder.writeSkin (skinText (
        "<default/><current><background image_no_peaks='bg.png'/>"
        "<meter_graduation x='5' y='6' image_no_peaks='scale.png'/>"
        "<meter_graduation x='50' y='60' image_no_peaks='missing.png'/>"
        "<meter_graduation x='70' y='80' image_no_peaks='garbage.png'/></current>"))));

    DebugOutputCapture capture;
    juce::Component editor;
    juce::ImageComponent background;
    editor.addAndMakeVisible (background);
    skin.buildBackground (background, editor);

    EXPECT_EQ (editor.getBounds().getWidth(), 100);
    EXPECT_EQ (editor.getHeight(), 200);
    EXPECT_EQ (background.getBounds(), juce::Rectangle<int> (0, 0, 100, 200));
    EXPECT_EQ (skin.getBackgroundWidth(), 100);
    const auto composed = background.getImage();
    EXPECT_EQ (composed.getPixelAt (5, 6), juce::Colours::red);
    EXPECT_EQ (composed.getPixelAt (14, 25), juce::Colours::red);
    EXPECT_EQ (composed.getPixelAt (15, 26), juce::Colours::black);
    EXPECT_EQ (composed.getPixelAt (50, 60), juce::Colours::black);
    EXPECT_EQ (capture.count ("[Skin] image file \"" + folder.getFolder().getChildFile ("images/missing.png").getFullPathName() + "\" not found"), 1);
    EXPECT_EQ (capture.count ("garbage.png\" could not be read"), 1);

    // The image file on disk is untouched by drawing the graduation.
    EXPECT_EQ (juce::ImageFileFormat::loadFrom (folder.getFolder().getChildFile ("images/bg.png")).getPixelAt (5, 6),
               juce::Colours::black);
}

TEST (Skin, ReportsACurrentGroupWithoutBackground)
{
    SkinFolder folder;
    folder.getFolder().getChildFile ("images").createDirectory();
    TestSkin skin ("stereo_rms_k20", "stereo_rms");
    ASSERT_TRUE (skin.load (folder.writeSkin (skinText ("<default/><stereo_rms_k20/>"))));

    DebugOutputCapture capture;
    juce::Component editor;
    editor.setSize (50, 50);
    juce::ImageComponent background;
    skin.buildBackground (background, editor);
    EXPECT_EQ (capture.count ("[Skin] XML element \"stereo_rms_k20\" specifies no background image"), 1);
    EXPECT_EQ (editor.getWidth(), 0);
    EXPECT_EQ (skin.getBackgroundHeight(), 0);
}
