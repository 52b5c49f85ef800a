/*
 * Tests skin loading and everything that is read from a loaded skin: element lookup, attributes,
 * images, and the styling of widgets and the background. Skin files and PNGs are written to a
 * SkinFolder and loaded through TestSkin, and the results are read from real JUCE components.
 * Problems are reported as log lines, so many tests start a DebugOutputCapture and count messages;
 * where it starts decides which lines are counted. Table-driven tests cover skin files that must
 * fail to load and images that must be refused while the skin itself still loads. Where positions
 * depend on the background, buildBackground() runs before the widgets are styled.
 */
#include "quarn/skin/Skin.h"
#include "quarn/skin/SkinTestSupport.h"
#include "quarn/widgets/MeterBar.h"
#include "quarn/widgets/MeterOrientation.h"
#include "quarn/widgets/NeedleMeter.h"
#include "quarn/widgets/StateLabel.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using quarn::skin::test::DebugOutputCapture;
using quarn::skin::test::encodePng;
using quarn::skin::test::pngClaiming;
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
        // The group names are set before load() can run, since loading already reports a current
        // group that the file does not contain.
        setGroupNames (current, fallback);
        setBackgroundAttribute (attribute);
    }

    // The root element has to match the given tag or loading fails, whereas a different version is
    // only logged.
    bool load (const juce::File& file) { return loadFile (file, "orvane-skin", "1.4"); }
};

juce::String skinText (const juce::String& body, const juce::String& rootAttributes = "version=\"1.4\" path=\"images\"")
{
    return "<?xml version=\"1.0\"?>\n<orvane-skin " + rootAttributes + ">\n" + body + "\n</orvane-skin>\n";
}

// A skin without "default" does not load, and one without "current" loads with a log line; these
// two empty groups avoid both.
const juce::String minimalGroups = "<default/><current/>";

/** A skin folder with an empty "images" folder, and a skin that a test loads from components alone
    (inside skinText's root: version 1.4, images in "images"). */
class SkinOfComponents : public ::testing::Test
{
protected:
    // The root names "images" as its path, and a skin whose image folder is missing fails to load.
    void SetUp() override { ASSERT_TRUE (folder.getFolder().getChildFile ("images").createDirectory()); }

    /** Writes the skin file of these components and loads it into skin. */
    bool load (const juce::String& components) { return skin.load (folder.writeSkin (skinText (components))); }

    // GoogleTest creates a new fixture for each test, so neither the folder's files nor the loaded
    // skin carry over to the next one.
    SkinFolder folder;
    TestSkin skin;
};
} // namespace

//==============================================================================
struct BrokenSkinCase
{
    // Decides what is put at the skin's path: a file with fileText, nothing at all, or a FIFO.
    // fileText is used only for text.
    enum Kind
    {
        text,
        noFile,
        fifo
    };

    const char* name;
    Kind kind;
    juce::String fileText;
    // True wherever the failure is to come from something else, so that a missing image folder
    // cannot be the cause.
    bool withImageFolder;
    // PATH and IMAGES are replaced by the full paths of the skin file and its image folder, known
    // only at run time. The text may be a part of the log line.
    const char* expectedMessage;
};

void PrintTo (const BrokenSkinCase& brokenCase, std::ostream* stream)
{
    *stream << brokenCase.name;
}

class SkinBrokenFileTest : public ::testing::TestWithParam<BrokenSkinCase>
{
};

TEST_P (SkinBrokenFileTest, FailsWithItsMessageAndLeavesNoDocument)
{
    const auto& c = GetParam();
    SkinFolder folder;
    // Only a path so far; for noFile nothing is ever created there.
    auto file = folder.getFolder().getChildFile ("Broken.skin");
    if (c.kind == BrokenSkinCase::text)
        file = folder.writeSkin (c.fileText, "Broken.skin");
    if (c.kind == BrokenSkinCase::fifo)
    {
        ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    }
    if (c.withImageFolder)
        folder.getFolder().getChildFile ("images").createDirectory();

    TestSkin skin;
    DebugOutputCapture capture;
    EXPECT_FALSE (skin.load (file));
    EXPECT_FALSE (skin.hasDocument());

    const auto expected = juce::String (c.expectedMessage).replace ("PATH", file.getFullPathName()).replace ("IMAGES", folder.getFolder().getChildFile ("images").getFullPathName());
    // The loading line comes first even when the file turns out to be missing.
    EXPECT_EQ (capture.lines()[0], "[Skin] loading file \"Broken.skin\"");
    EXPECT_EQ (capture.count (expected), 1) << capture.text();

    // Afterwards components are not found silently, settings with M8, and no background is built.
    const auto linesBefore = capture.lines().size();
    // Without a document this lookup stays silent, whereas in a loaded skin an unknown component
    // is logged.
    EXPECT_EQ (skin.findComponentElement ("button_k20"), nullptr);
    EXPECT_EQ (capture.lines().size(), linesBefore);
    EXPECT_EQ (skin.findSettingElement ("orvane_segment"), nullptr);
    EXPECT_EQ (capture.count ("[Skin] settings group not found"), 1);

    juce::Component editor;
    // An arbitrary size that must survive: without a document buildBackground() leaves the editor
    // alone, while a loaded skin lacking a usable background sets its width to 0.
    editor.setSize (123, 45);
    juce::ImageComponent background;
    skin.buildBackground (background, editor);
    EXPECT_EQ (editor.getWidth(), 123);
}

namespace
{
juce::String nested (int depth)
{
    return "<orvane-skin version=\"1.4\" path=\"images\"><default/>" + juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth) + "</orvane-skin>";
}

const juce::String invalidPrefix = "[Skin] file \"PATH\" is not a valid skin: ";
} // namespace

INSTANTIATE_TEST_SUITE_P (
    Skin, SkinBrokenFileTest,
    ::testing::Values (
        BrokenSkinCase{"missingFile", BrokenSkinCase::noFile, {}, true, "[Skin] file \"PATH\" not found"},
        BrokenSkinCase{"fifo", BrokenSkinCase::fifo, {}, true, "[Skin] file \"PATH\" cannot be read: not a regular file"},
        BrokenSkinCase{"notXml", BrokenSkinCase::text, "this is { not xml", true,
                       "[Skin] file \"PATH\" is not a valid skin: malformed XML at line 1: text outside the root element"},
        BrokenSkinCase{"emptyFile", BrokenSkinCase::text, "", true, "[Skin] file \"PATH\" is not a valid skin: empty file"},
        BrokenSkinCase{"unclosedElementNamesItsLine", BrokenSkinCase::text,
                       "<?xml version=\"1.0\"?>\n<orvane-skin version=\"1.4\" path=\"images\">\n<default>\n</orvane-skin>\n", true,
                       "is not a valid skin: malformed XML at line 4: closing tag </orvane-skin> does not match <default> of line 3"},
        BrokenSkinCase{"cutOffInATag", BrokenSkinCase::text, "<orvane-skin version=\"1.4\"\n path=\"ima", true,
                       "is not a valid skin: malformed XML at line 1: an unterminated attribute value in <orvane-skin>"},
        BrokenSkinCase{"brokenUtf8", BrokenSkinCase::text, juce::String ("<orvane-skin>\n<default x=\"") + juce::String::fromUTF8 ("\xc3") + "\"/></orvane-skin>",
                       true, "is not a valid skin: not UTF-8 text"},
        BrokenSkinCase{"nested50000Deep", BrokenSkinCase::text, nested (50000), true,
                       "is not a valid skin: malformed XML at line 1: elements nested more than 32 deep"},
        BrokenSkinCase{"selfReferencingEntity", BrokenSkinCase::text,
                       "<!DOCTYPE orvane-skin [<!ENTITY a \"&a;\">]><orvane-skin version=\"1.4\" path=\"images\"><default x=\"&a;\"/></orvane-skin>",
                       true, "is not a valid skin: malformed XML at line 1: document type declarations are not allowed"},
        BrokenSkinCase{"processingInstructionInAnElement", BrokenSkinCase::text,
                       "<?xml version=\"1.0\"?>\n<orvane-skin version=\"1.4\" path=\"images\"><default>x<?p?>y</default></orvane-skin>",
                       true, "is not a valid skin: malformed XML at line 2: processing instruction"},
        BrokenSkinCase{"wrongRoot", BrokenSkinCase::text, "<other-skin version=\"1.4\" path=\"images\"><default/></other-skin>", true,
                       "[Skin] XML file not valid"},
        BrokenSkinCase{"noDefaultGroup", BrokenSkinCase::text, "<orvane-skin version=\"1.4\" path=\"images\"><current/></orvane-skin>", true,
                       "[Skin] XML file not valid"},
        BrokenSkinCase{"imageFolderMissing", BrokenSkinCase::text, "<orvane-skin version=\"1.4\" path=\"images\"><default/></orvane-skin>", false,
                       "[Skin] directory \"IMAGES\" not found"},
        BrokenSkinCase{"imageFolderAbove", BrokenSkinCase::text, "<orvane-skin version=\"1.4\" path=\"images/../..\"><default/></orvane-skin>", true,
                       "[Skin] directory \"images/../..\" refused: outside the skin's folder"},
        BrokenSkinCase{"imageFolderAbsolute", BrokenSkinCase::text, "<orvane-skin version=\"1.4\" path=\"/etc\"><default/></orvane-skin>", true,
                       "[Skin] directory \"/etc\" refused: outside the skin's folder"}),
    [] (const auto& info)
    { return std::string (info.param.name); });

//==============================================================================
struct HostileImageCase
{
    const char* name;
    std::function<juce::String (const SkinFolder&)> prepare; // makes the image, returns the name the skin gives
    // Usually begins at the file name, because the full path in front of it differs between runs.
    // Names refused as written, such as "../outside.png", appear unchanged in the message.
    const char* expectedMessage;
};

void PrintTo (const HostileImageCase& hostileCase, std::ostream* stream)
{
    *stream << hostileCase.name;
}

class SkinHostileImageTest : public ::testing::TestWithParam<HostileImageCase>
{
};

TEST_P (SkinHostileImageTest, IsRefusedWithALogLineAndActsAsAMissingImage)
{
    SkinFolder folder;
    folder.getFolder().getChildFile ("images").createDirectory();
    const auto imageName = GetParam().prepare (folder);
    TestSkin skin;
    // One image name serves as the background and as both button images, so each use meets the
    // same refusal. Loading still has to succeed, since a bad image is no fault of the skin file.
    ASSERT_TRUE (skin.load (folder.writeSkin (skinText ("<default><button_k20 image_on='" + imageName + "' image_off='" + imageName + "'/></default><current><background image_no_peaks='" + imageName + "'/></current>"))));

    DebugOutputCapture capture;
    EXPECT_FALSE (skin.hasBackgroundImage());
    EXPECT_EQ (capture.count (GetParam().expectedMessage), 1) << capture.text();

    juce::Component editor;
    editor.setSize (50, 50);
    juce::ImageComponent background;
    skin.buildBackground (background, editor);
    // The editor was 50 wide; a background that cannot be read collapses it to 0, just like a skin
    // that names none.
    EXPECT_EQ (editor.getWidth(), 0);
    EXPECT_FALSE (background.getImage().isValid());

    juce::ImageButton button;
    skin.styleButton ("button_k20", button);
    EXPECT_FALSE (button.getNormalImage().isValid());
    // The count rises from 1 to 4 because a refusal is reported again on each use: building the
    // background and styling a button with two images add three lines.
    EXPECT_EQ (capture.count (GetParam().expectedMessage), 4) << capture.text();
}

INSTANTIATE_TEST_SUITE_P (
    Skin, SkinHostileImageTest,
    ::testing::Values (
        HostileImageCase{"truncatedPng", [] (const SkinFolder& f)
                         {
                              auto png = encodePng (64, 64, juce::Colours::green);
                              png.setSize (png.getSize() / 2);
                              f.writeBytes ("images/x.png", png);
                              return juce::String ("x.png"); },
                         "x.png\" refused: not a readable PNG"},
        HostileImageCase{"bitFlippedPng", [] (const SkinFolder& f)
                         {
                              // A flipped bit in the compressed image data: the chunk's checksum no longer matches.
                              auto png = encodePng (64, 64, juce::Colours::green);
                              static_cast<juce::uint8*> (png.getData())[50] ^= 0x10;
                              f.writeBytes ("images/x.png", png);
                              return juce::String ("x.png"); },
                         "x.png\" refused: not a readable PNG"},
        HostileImageCase{"header100000Square", [] (const SkinFolder& f)
                         {
                              // At four bytes a pixel such an image would need 40 GB, so it has to
                              // be refused by its claimed size before any pixels are allocated.
                              f.writeBytes ("images/x.png", pngClaiming (100000, 100000));
                              return juce::String ("x.png"); },
                         "x.png\" refused: 100000 x 100000 pixels exceeds the limit"},
        HostileImageCase{"background20000Square", [] (const SkinFolder& f)
                         {
                              f.writeBytes ("images/x.png", pngClaiming (20000, 20000));
                              return juce::String ("x.png"); },
                         "x.png\" refused: 20000 x 20000 pixels exceeds the limit"},
        HostileImageCase{"fifo", [] (const SkinFolder& f)
                         {
                              ::mkfifo (f.getFolder().getChildFile ("images/x.png").getFullPathName().toRawUTF8(), 0600);
                              return juce::String ("x.png"); },
                         "x.png\" refused: not a regular file"},
        HostileImageCase{"parentFolderPath", [] (const SkinFolder& f)
                         {
                              // A perfectly readable image in the skin file's own folder, one
                              // level above "images". It is refused for its place alone, so the
                              // boundary for image names is the folder given by "path".
                              f.writeImage ("outside.png", 8, 8);
                              return juce::String ("../outside.png"); },
                         "[Skin] image file \"../outside.png\" refused: outside the skin's folder"},
        HostileImageCase{"absolutePath", [] (const SkinFolder&)
                         { return juce::String ("/etc/passwd"); },
                         "[Skin] image file \"/etc/passwd\" refused: outside the skin's folder"},
        HostileImageCase{"symbolicLinkOut", [] (const SkinFolder& f)
                         {
                              const auto outside = f.writeImage ("outside.png", 8, 8);
                              // Called on the target, with the link's location as the argument.
                              // The name "x.png" looks harmless and the link lies inside "images",
                              // so only following it reveals that the file is elsewhere.
                              outside.createSymbolicLink (f.getFolder().getChildFile ("images/x.png"), true);
                              return juce::String ("x.png"); },
                         "x.png\" refused: outside the skin's folder"}),
    [] (const auto& info)
    { return std::string (info.param.name); });

// The counterpart of the symbolicLinkOut case: links as such are allowed as long as their target
// stays inside the image folder.
TEST (Skin, ReadsAnImageThroughASymbolicLinkInsideItsFolder)
{
    SkinFolder folder;
    const auto target = folder.writeImage ("images/real.png", 7, 5);
    target.createSymbolicLink (folder.getFolder().getChildFile ("images/link.png"), true);
    TestSkin skin;
    ASSERT_TRUE (skin.load (folder.writeSkin (skinText ("<default/><current><background image_no_peaks='link.png'/></current>"))));
    EXPECT_TRUE (skin.hasBackgroundImage());
}

TEST_F (SkinOfComponents, NestingUpToTheLimitIsRead)
{
    // The root and "default" are two levels; 30 more make 32.
    EXPECT_TRUE (skin.load (folder.writeSkin ("<orvane-skin version=\"1.4\" path=\"images\"><default>" + juce::String::repeatedString ("<a>", 30) + juce::String::repeatedString ("</a>", 30) + "</default></orvane-skin>")));
}

TEST (Skin, ToleratesAWrongOrMissingVersionAndAMissingCurrentGroup)
{
    SkinFolder folder;
    TestSkin skin ("stereo_rms_k20", "stereo_rms");
    DebugOutputCapture capture;

    // No "version" and no "path": the message names an empty version, images come from the skin's folder.
    ASSERT_TRUE (skin.load (folder.writeSkin ("<orvane-skin><default/></orvane-skin>")));
    EXPECT_EQ (capture.count ("[Skin] file \"Test.skin\" has incompatible version number \"\""), 1);
    EXPECT_EQ (capture.count ("[Skin] XML element \"stereo_rms_k20\" not found in settings"), 1);
    // Without a "path" attribute the folder of the skin file itself is the image folder.
    EXPECT_EQ (skin.getImageFolder(), folder.getFolder());

    // Loads into the same skin while the same capture keeps running, so earlier lines still count.
    ASSERT_TRUE (skin.load (folder.writeSkin ("<orvane-skin version=\"1.3\"><DEFAULT/><STEREO_RMS_K20/></orvane-skin>")));
    EXPECT_EQ (capture.count ("has incompatible version number \"1.3\""), 1);
    // Still the one line from the first load; the upper-case group was found this time and added
    // none.
    EXPECT_EQ (capture.count ("not found in settings"), 1) << "tags match ignoring case";
}

TEST_F (SkinOfComponents, FindsComponentsInCurrentThenFallbackThenDefault)
{
    // "a" is in all three groups, "b" in two and "c" in one, so each lookup has to end in a
    // different group.
    ASSERT_TRUE (load (
        "<default><a from='default'/><b from='default'/><c from='default'/></default>"
        "<fallback><a from='fallback'/><b from='fallback'/></fallback>"
        "<current><a from='current'/></current>"));

    // Started after loading, which writes lines of its own and would spoil the check for an empty
    // log.
    DebugOutputCapture capture;
    EXPECT_EQ (skin.findComponentElement ("a")->getStringAttribute ("from"), "current");
    EXPECT_EQ (skin.findComponentElement ("b")->getStringAttribute ("from"), "fallback");
    EXPECT_EQ (skin.findComponentElement ("c")->getStringAttribute ("from"), "default");
    // Finding an element in a later group is normal and is not logged.
    EXPECT_EQ (capture.lines().size(), 0);

    EXPECT_EQ (skin.findComponentElement ("d"), nullptr);
    EXPECT_EQ (capture.lines()[0], "[Skin] XML element \"d\" not found");
}

TEST_F (SkinOfComponents, ReadsSettingsAndAttributesWithTheirDefaults)
{
    // "odd" collects awkward numbers: leading space and trailing letters, a negative value, no
    // digits at all, and values at or beyond the range of int.
    ASSERT_TRUE (load (
        "<settings><orvane_segment height='7'/><colour hue='0.5' alpha='0.25'/>"
        "<odd a=' 42px' b='-13' c='abc' d='99999999999' e='-2147483648' f='-99999999999'/></settings>" +
        minimalGroups));

    DebugOutputCapture capture;
    EXPECT_EQ (skin.intAttribute (skin.findSettingElement ("orvane_segment"), "height", 5), 7);
    // The lookup returns null here, and intAttribute() answers a null element with the given
    // default of 5.
    EXPECT_EQ (skin.intAttribute (skin.findSettingElement ("orvane_missing"), "height", 5), 5);
    EXPECT_EQ (capture.count ("[Skin] XML element \"orvane_missing\" not found in settings"), 1);

    const auto* odd = skin.findSettingElement ("odd");
    EXPECT_EQ (skin.intAttribute (odd, "a", 0), 42);
    EXPECT_EQ (skin.intAttribute (odd, "b", 0), -13);
    // Text without digits reads as 0 and not as the default 5, which applies only when the
    // attribute is absent.
    EXPECT_EQ (skin.intAttribute (odd, "c", 5), 0);
    EXPECT_EQ (skin.intAttribute (odd, "absent", 5), 5);
    // Values beyond the range of int stop at its nearest end instead of wrapping round.
    EXPECT_EQ (skin.intAttribute (odd, "d", 0), std::numeric_limits<int>::max());
    EXPECT_EQ (skin.intAttribute (odd, "e", 0), std::numeric_limits<int>::min());
    EXPECT_EQ (skin.intAttribute (odd, "f", 0), std::numeric_limits<int>::min());

    // The element's own hue of 0.5 wins over the 0.18 passed in. Saturation and brightness are 1,
    // as the element gives neither.
    const auto colour = skin.colourFromElement (skin.findSettingElement ("colour"), 0.18f);
    EXPECT_EQ (colour, juce::Colour::fromHSV (0.5f, 1.0f, 1.0f, 0.25f));
    // For a null element the passed hue is used with full opacity.
    EXPECT_EQ (skin.colourFromElement (nullptr, 0.18f), juce::Colour::fromHSV (0.18f, 1.0f, 1.0f, 1.0f));
}

//==============================================================================
struct OriginCase
{
    const char* originOfY;
    // The top edge the button should get for y='10', with a background 400 high and a button 20
    // high.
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
    // The root attributes are spelled out because they replace skinText()'s defaults, version and
    // path included.
    ASSERT_TRUE (skin.load (folder.writeSkin (skinText (
        "<default><button x='15' y='10' image_on='on.png' image_off='off.png'/></default>"
        "<current><background image_no_peaks='bg.png'/></current>",
        "version='1.4' path='images' origin_of_y='" + juce::String (GetParam().originOfY) + "'"))));

    juce::Component editor;
    juce::ImageComponent background;
    // Has to come before styling, since a bottom origin is measured from the background's height.
    skin.buildBackground (background, editor);
    juce::ImageButton button;
    skin.styleButton ("button", button);
    EXPECT_EQ (button.getPosition(), juce::Point<int> (15, GetParam().expectedY));
}

// From the bottom, y is the gap below the button: 400 - 10 - 20 = 370. "Bottom" with a capital
// counts as top, so this value is matched by case, unlike the element tags.
INSTANTIATE_TEST_SUITE_P (Skin, SkinOriginTest,
                          ::testing::Values (OriginCase{"bottom", 370}, OriginCase{"Bottom", 10},
                                             OriginCase{"top", 10}, OriginCase{"", 10}),
                          [] (const auto& info)
                          {
                              // GoogleTest allows only letters, digits and underscores in these
                              // names, so the empty origin is given a word of its own.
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

    // The element gives only x and y; width and height come from the 40 x 20 image.
    EXPECT_EQ (plain.getBounds(), juce::Rectangle<int> (5, 6, 40, 20));
    EXPECT_EQ (plain.getNormalImage().getPixelAt (3, 3), juce::Colour (0xff404040));
    EXPECT_EQ (plain.getDownImage().getPixelAt (3, 3), juce::Colour (0xff20c040));
    const auto over = plain.getOverImage().getPixelAt (3, 3);
    // Half of 255 is 127.5, so either way of rounding is accepted.
    EXPECT_NEAR (over.getAlpha(), 128, 1);
    // Alpha is set back to full so that only the colour is compared: it is the "on" image, since
    // the element names no image_over.
    EXPECT_EQ (over.withAlpha ((juce::uint8)255), juce::Colour (0xff20c040));
    EXPECT_EQ (withOver.getOverImage().getPixelAt (3, 3), juce::Colour (0xff0000ff));

    // A missing element leaves the button as it was.
    DebugOutputCapture capture;
    skin.styleButton ("absent", plain);
    EXPECT_EQ (plain.getBounds(), juce::Rectangle<int> (5, 6, 40, 20));
    EXPECT_EQ (capture.count ("[Skin] XML element \"absent\" not found"), 1);
}

TEST_F (SkinOfComponents, StylesAMeterBarWithItsSegmentWidthAndOrientation)
{
    // The widths 3 and 4 lie on either side of the smallest accepted value; 3 is replaced by 8
    // with a log line, and 4 is kept. An element without "vertical" gives a vertical bar.
    ASSERT_TRUE (load (
        "<default><narrow x='3' y='4' segment_width='3'/><four segment_width='4'/>"
        "<flat segment_width='12' vertical='no'/><unset/></default><current/>"));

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
    // Only "narrow" has been reported so far. "unset" is styled after this check because it logs a
    // line too.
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
    // Smaller than the other label images in both directions, so the width and the height are each
    // reported.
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
    // A colour of six hex digits is taken as fully opaque.
    EXPECT_EQ (label.getLabelColour(), juce::Colour (0xff808080));
    EXPECT_EQ (capture.lines().size(), 0) << "the on image stands in for the active one";

    skin.styleStateLabel ("oddlabel", oddLabel);
    EXPECT_EQ (capture.count ("[Skin] width of image files for \"oddlabel\" differs"), 1);
    EXPECT_EQ (capture.count ("[Skin] height of image files for \"oddlabel\" differs"), 1);

    quarn::widgets::NeedleMeter needle;
    skin.styleNeedleMeter ("needle", needle);
    EXPECT_EQ (needle.getBounds(), juce::Rectangle<int> (10, 500, 200, 20));
    // The needle can move across the scale's width less the left spacing on both sides and its own
    // width: 200 - 2 * 4 - 3 = 189.
    EXPECT_EQ (needle.getTravel(), 200 - 8 - 3);
}

TEST_F (SkinOfComponents, ElementBoundsReadMissingSizesFromTheElementAndStayWithinLimits)
{
    ASSERT_TRUE (load (
        "<default><sized x='2' y='3' width='50' height='60'/>"
        "<huge x='2147483647' y='-2147483648' width='2147483647' height='2147483647'/>"
        "<negative x='10' y='10' width='-4' height='-6'/></default><current/>"));

    // A size of -1 asks for the element's own width or height.
    EXPECT_EQ (skin.elementBounds (skin.findComponentElement ("sized"), -1, -1), juce::Rectangle<int> (2, 3, 50, 60));
    // Sizes passed by the caller win over those in the element, which still supplies the position.
    EXPECT_EQ (skin.elementBounds (skin.findComponentElement ("sized"), 5, 6), juce::Rectangle<int> (2, 3, 5, 6));
    // A negative size extends to the left and upwards from (10, 10), which gives the rectangle
    // from (6, 4) to (10, 10), 4 wide and 6 high.
    EXPECT_EQ (skin.elementBounds (skin.findComponentElement ("negative"), -1, -1), juce::Rectangle<int> (6, 4, 4, 6));

    const auto huge = skin.elementBounds (skin.findComponentElement ("huge"), -1, -1);
    // Adding the largest int to itself would overflow, so position and size have to be limited
    // before the right edge is computed. The bound is 2,097,152.
    EXPECT_LE (huge.getRight(), 1 << 21);
    EXPECT_GE (huge.getY(), -(1 << 21));
}

//==============================================================================
TEST (Skin, BuildsTheBackgroundWithItsGraduationsAndSkipsMissingOnes)
{
    SkinFolder folder;
    folder.writeImage ("images/bg.png", 100, 200, juce::Colours::black);
    folder.writeImage ("images/scale.png", 10, 20, juce::Colours::red);
    // The skin does not mention this file; the red pixels checked below show that the blue variant
    // is not picked up.
    folder.writeImage ("images/scale_expanded.png", 10, 20, juce::Colours::blue);
    folder.getFolder().getChildFile ("images/garbage.png").replaceWithText ("not an image");
    TestSkin skin ("current", "fallback", "image_no_peaks");
    // Only the first graduation can be drawn. The other two name a missing file and a text file,
    // and neither may stop the background from being built.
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
    // The graduation is 10 x 20 at (5, 6), so (14, 25) is its last pixel and (15, 26) already
    // shows the background.
    EXPECT_EQ (composed.getPixelAt (14, 25), juce::Colours::red);
    EXPECT_EQ (composed.getPixelAt (15, 26), juce::Colours::black);
    EXPECT_EQ (composed.getPixelAt (50, 60), juce::Colours::black);
    // A missing graduation is logged with its full path, and its place keeps the background's
    // black.
    EXPECT_EQ (capture.count ("[Skin] image file \"" + folder.getFolder().getChildFile ("images/missing.png").getFullPathName() + "\" not found"), 1);
    EXPECT_EQ (capture.count ("garbage.png\" refused: not a PNG file"), 1);

    // The image file on disk is untouched by drawing the graduation.
    EXPECT_EQ (juce::ImageFileFormat::loadFrom (folder.getFolder().getChildFile ("images/bg.png")).getPixelAt (5, 6),
               juce::Colours::black);
}

TEST (Skin, ReportsACurrentGroupWithoutBackground)
{
    SkinFolder folder;
    folder.getFolder().getChildFile ("images").createDirectory();
    TestSkin skin ("stereo_rms_k20", "stereo_rms");
    // Loading succeeds, since a current group without a background is reported only when the
    // background is built.
    ASSERT_TRUE (skin.load (folder.writeSkin (skinText ("<default/><stereo_rms_k20/>"))));

    DebugOutputCapture capture;
    juce::Component editor;
    editor.setSize (50, 50);
    juce::ImageComponent background;
    skin.buildBackground (background, editor);
    EXPECT_EQ (capture.count ("[Skin] XML element \"stereo_rms_k20\" specifies no background image"), 1);
    // The earlier size of 50 does not remain: with a document loaded but no background, the editor
    // is set to zero width.
    EXPECT_EQ (editor.getWidth(), 0);
    EXPECT_EQ (skin.getBackgroundHeight(), 0);
}
