// The skins that ship, as the build lays them out beside this test: every state of the meter finds
// every element, setting and image it asks for, and the printed scales line up with the bars.
#include "plugin/ui/MeterBar.h"
#include "plugin/ui/Orvane.h"
#include "plugin/parameters/OrvaneParameters.h"
#include "plugin/ui/OrvaneSkin.h"
#include "plugin/ui/OverflowMeter.h"
#include "plugin/ui/PeakLabel.h"
#include "quarn/skin/SkinTestSupport.h"
#include "quarn/widgets/NeedleMeter.h"

#include <gtest/gtest.h>

using namespace orvane;

using quarn::skin::test::DebugOutputCapture;

namespace
{
// Each name is handed to styleButton in every state of the meter, and the styled button must then
// have a normal, a down and an over image. A button left out of this list goes unchecked.
const char* const buttonNames[] = {"button_k20", "button_k14", "button_k12", "button_normal", "button_itu",
                                   "button_rms", "button_expand", "button_peaks", "button_hold", "button_discrete",
                                   "button_mono", "button_dim", "button_mute", "button_flip", "button_reset",
                                   "button_skin", "button_validate", "button_about"};

// Suffixes in channel order, appended to base names such as "meter_orvane" and "label_peak". One
// channel gives a single empty suffix, so the loop over the result still runs once and uses the
// bare name. Counts other than 1, 2 and 5 get the six-channel list.
juce::StringArray channelSuffixes (int numberOfChannels)
{
    if (numberOfChannels == 1)
        return {""};
    if (numberOfChannels == 2)
        return {"_left", "_right"};
    // With five channels "_ls" follows "_center" directly, where the six-channel list has "_lfe"
    // in between, so the same index can mean another suffix in the two layouts.
    if (numberOfChannels == 5)
        return {"_left", "_right", "_center", "_ls", "_rs"};
    return {"_left", "_right", "_center", "_lfe", "_ls", "_rs"};
}

/** Words of the skin reader's complaints: none may appear for a shipped skin. */
const char* const complaints[] = {"not found", "differs", "not set", "refused", "incompatible",
                                  "specifies no background", "not valid", "cannot be"};
} // namespace

struct ShippedSkinCase
{
    const char* skinName;
    int numberOfChannels;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the parameter as
// readable text in failures instead of as raw bytes. It has to stay in the namespace of the
// struct.
void PrintTo (const ShippedSkinCase& shippedCase, std::ostream* stream)
{
    *stream << shippedCase.skinName << " " << shippedCase.numberOfChannels << " channels";
}

class OrvaneShippedSkinTest : public ::testing::TestWithParam<ShippedSkinCase>
{
};

// One case walks 4 modes x 2 algorithms x 2 x 2 x 2 flags = 64 states, each with a fresh skin,
// editor and capture. A failing EXPECT lets the walk go on, while a failing ASSERT leaves the test
// body and with it the remaining states of that case.
TEST_P (OrvaneShippedSkinTest, EveryStateFindsEverythingItAsksFor)
{
    const auto skinsDirectory = OrvaneParameters::skinsDirectoryOfThisModule();
    juce::String name = GetParam().skinName;
    const auto channels = GetParam().numberOfChannels;
    // Checked before any load, because loadSkinByName can give way to another skin: an absent file
    // is then reported as such, together with the directory that was searched.
    ASSERT_TRUE (skinsDirectory.getChildFile (name + ".skin").existsAsFile()) << skinsDirectory.getFullPathName();

    for (int mode : {0, 12, 14, 20})
        for (int algorithm : {0, 1})
            for (bool expanded : {false, true})
                for (bool peaks : {false, true})
                    for (bool discrete : {false, true})
                    {
                        const auto state = name + " " + juce::String (channels) + " channels, mode " + juce::String (mode) + ", algorithm " + juce::String (algorithm) + (expanded ? ", expanded" : "") + (peaks ? ", peaks" : "") + (discrete ? ", discrete" : "");
                        SCOPED_TRACE (state.toStdString());
                        // Constructed before the skin is loaded, so that messages from loading
                        // count as well as those from styling; the complaints are looked up at the
                        // end of the same state.
                        DebugOutputCapture capture;

                        OrvaneSkin skin;
                        // A copy, since loadSkinByName writes back the name of the skin it really
                        // used. Comparing it with the untouched name shows that the requested skin
                        // was loaded and not a fallback.
                        auto used = name;
                        ASSERT_TRUE (skin.loadSkinByName (skinsDirectory, used, channels, mode, algorithm, expanded, peaks));
                        ASSERT_EQ (used, name);

                        juce::Component editor;
                        juce::ImageComponent background;
                        editor.addAndMakeVisible (background);
                        // This has to come before the editor's bounds are read: it gives the
                        // editor the size of the background image, and the containment checks
                        // below would be pointless against an unsized component.
                        skin.buildBackground (background, editor);
                        ASSERT_GT (skin.getBackgroundWidth(), 100);
                        ASSERT_GT (skin.getBackgroundHeight(), 100);
                        const auto editorArea = editor.getLocalBounds();

                        for (const auto* buttonName : buttonNames)
                        {
                            juce::ImageButton button;
                            skin.styleButton (buttonName, button);
                            EXPECT_TRUE (button.getNormalImage().isValid()) << buttonName;
                            EXPECT_TRUE (button.getDownImage().isValid()) << buttonName;
                            EXPECT_TRUE (button.getOverImage().isValid()) << buttonName;
                            EXPECT_TRUE (editorArea.contains (button.getBounds())) << buttonName;
                        }

                        // The needle meters are looked up for mono and stereo alone; with five or
                        // six channels the skin is not asked for them, so their elements are not
                        // needed there.
                        if (channels <= 2)
                        {
                            for (const auto* meterName : {"meter_stereo", "meter_phase_correlation"})
                            {
                                quarn::widgets::NeedleMeter meter;
                                skin.styleNeedleMeter (meterName, meter);
                                EXPECT_FALSE (meter.getBounds().isEmpty()) << meterName;
                                EXPECT_TRUE (editorArea.contains (meter.getBounds())) << meterName;
                                EXPECT_GT (meter.getTravel(), 100) << meterName;
                            }
                        }

                        // The meter panel: settings, then one bar and three labels per channel shown.
                        const auto unit = skin.intAttribute (skin.findSettingElement ("orvane_segment"), "height", 5);
                        // Filled in the order of colourSettings, which is red, amber, green,
                        // nonlinear, and passed to buildSegments as a plain array. The position
                        // carries the meaning, so the two orders must stay in step.
                        juce::Array<juce::Colour> colours;
                        const std::pair<const char*, float> colourSettings[] = {{"orvane_colour_red", 0.0f},
                                                                                {"orvane_colour_amber", 0.18f},
                                                                                {"orvane_colour_green", 0.3f},
                                                                                {"orvane_colour_nonlinear", 0.3f}};
                        for (const auto& setting : colourSettings)
                        {
                            auto* element = skin.findSettingElement (setting.first);
                            EXPECT_NE (element, nullptr) << setting.first;
                            // The null test makes this check pass when the element is absent: the
                            // line before has already reported that, and hasAttribute must not be
                            // called through a null pointer.
                            EXPECT_TRUE (element == nullptr || element->hasAttribute ("hue")) << setting.first;
                            colours.add (skin.colourFromElement (element, setting.second));
                        }

                        // Algorithm 1 is checked with a single bar whatever the channel count. Six
                        // channels with algorithm 1 therefore look up "meter_orvane" without a
                        // suffix, while with algorithm 0 they look up six suffixed names.
                        const auto panelChannels = algorithm == 1 ? 1 : channels;
                        const auto crestFactor = mode;

                        for (const auto& suffix : channelSuffixes (panelChannels))
                        {
                            MeterBar bar;
                            // Segments are built before the bar is styled, because they determine
                            // its height, and the expected top further down depends on that height
                            // when the skin counts y from the bottom.
                            bar.buildSegments (crestFactor, discrete, expanded, 2, unit, colours);
                            const auto barLength = bar.getHeight();
                            // The length is 104 units, plus one pixel when discrete. With a unit
                            // of 5 that is 520 pixels, or 521 for a discrete bar.
                            EXPECT_EQ (barLength, 104 * unit + (discrete ? 1 : 0));
                            skin.styleMeterBar ("meter_orvane" + suffix, bar);
                            EXPECT_GE (bar.getSegmentWidth(), 4);
                            EXPECT_TRUE (editorArea.contains (bar.getBounds())) << suffix;

                            OverflowMeter over;
                            PeakLabel peak (crestFactor), truePeak (crestFactor);
                            skin.styleStateLabel ("label_over" + suffix, over);
                            skin.styleStateLabel ("label_peak" + suffix, peak);
                            skin.styleStateLabel ("label_true_peak" + suffix, truePeak);
                            // The casts give the braced list one element type, as the range-for
                            // cannot deduce a list from pointers to two different classes.
                            for (auto* label : {(juce::Component*)&over, (juce::Component*)&peak, (juce::Component*)&truePeak})
                            {
                                EXPECT_FALSE (label->getBounds().isEmpty()) << suffix;
                                EXPECT_TRUE (editorArea.contains (label->getBounds())) << suffix;
                                // JUCE's y grows downwards and getBottom is the edge just past the
                                // last row, so equality is allowed: a label ending at 40 touches a
                                // bar starting at 40 without overlapping it.
                                EXPECT_LE (label->getBottom(), bar.getY()) << "labels sit above the bar" << suffix;
                            }

                            // The first graduation of the current group spans the bar's length, with equal
                            // room for its numbers above and below, so that its ticks meet the segments.
                            auto* graduation = skin.findComponentElement ("meter_graduation");
                            ASSERT_NE (graduation, nullptr);
                            // The graduation names its image under the same attribute as the
                            // background of the current state, for example "image_expanded_peaks",
                            // so each combination of expanded and peaks can have its own scale. A
                            // file that cannot be read yields an invalid image, which the next
                            // assertion stops at.
                            const auto scale = juce::ImageFileFormat::loadFrom (
                                skin.getImageFolder().getChildFile (graduation->getStringAttribute (skin.getBackgroundAttribute())));
                            ASSERT_TRUE (scale.isValid());
                            const auto scaleTop = skin.elementPosition (graduation, scale.getHeight()).y;
                            const auto continuousLength = 104 * unit;
                            // Half of the height left over lies above the bar. For a unit of 5 and
                            // a scale 560 pixels high with its top at 40, the bar is expected at
                            // 40 + (560 - 520) / 2 = 60; a discrete bar in a skin counted from the
                            // bottom is then expected at 59.
                            const auto expectedBarTop = scaleTop + (scale.getHeight() - continuousLength) / 2;
                            // Counted from the bottom, a discrete bar (one pixel longer) starts a pixel higher.
                            EXPECT_EQ (bar.getY(), expectedBarTop - (skin.isYFromBottom() && discrete ? 1 : 0)) << suffix;
                        }

                        for (const auto* complaint : complaints)
                            EXPECT_EQ (capture.count (complaint), 0) << complaint << "\n"
                                                                     << capture.text();
                    }
}

// The generator turns a case into a name such as "Default_5Channels". GoogleTest needs these names
// to be unique within the suite, so skin and channel count both go in.
INSTANTIATE_TEST_SUITE_P (OrvaneSkin, OrvaneShippedSkinTest,
                          ::testing::Values (ShippedSkinCase{"Default", 1}, ShippedSkinCase{"Default", 2},
                                             ShippedSkinCase{"Default", 5}, ShippedSkinCase{"Default", 6},
                                             ShippedSkinCase{"Compact", 1}, ShippedSkinCase{"Compact", 2},
                                             ShippedSkinCase{"Compact", 5}, ShippedSkinCase{"Compact", 6}),
                          [] (const auto& info)
                          { return std::string (info.param.skinName) + "_" + std::to_string (info.param.numberOfChannels) + "Channels"; });

// Unlike the test above, which styles loose bars and labels, this one lets a real Orvane panel
// create and place its own children and then inspects the result.
TEST (OrvaneShippedSkin, AFiveChannelPanelShowsFiveBarsWithTheirLabelsInBothSkins)
{
    const auto skinsDirectory = OrvaneParameters::skinsDirectoryOfThisModule();

    for (juce::String name : {"Default", "Compact"})
        for (bool expanded : {false, true})
        {
            SCOPED_TRACE ((name + (expanded ? " expanded" : "")).toStdString());
            DebugOutputCapture capture;
            OrvaneSkin skin;
            ASSERT_TRUE (skin.loadSkinByName (skinsDirectory, name, 5, 20, 0, expanded, true));
            // The name is put together from the state: five channels give "surround50", algorithm
            // 0 gives "rms" and mode 20 gives "k20".
            EXPECT_EQ (skin.getCurrentGroupName(), "surround50_rms_k20") << "5.0 drawn without an LFE";

            juce::Component editor;
            juce::ImageComponent background;
            Orvane panel;
            editor.addAndMakeVisible (background);
            editor.addAndMakeVisible (panel);
            skin.buildBackground (background, editor);
            // The channels must exist before the skin is applied, since applySkin can only place
            // bars and labels that have been created.
            panel.createChannels (5);
            panel.applySkin (skin, 20, false, expanded, false, true);

            // Starts at -1 so that a first bar at x = 0 still passes the strict comparison. After
            // that two bars at the same x fail, as does a swapped pair.
            int previousX = -1;
            for (int channel = 0; channel < 5; ++channel)
            {
                auto* bar = panel.getLevelMeter (channel);
                ASSERT_NE (bar, nullptr);
                EXPECT_TRUE (editor.getLocalBounds().contains (bar->getBounds())) << channel;
                EXPECT_GT (bar->getX(), previousX) << "L, R, C, Ls, Rs from left to right";
                previousX = bar->getX();

                for (juce::Component* label : {(juce::Component*)panel.getOverflowMeter (channel), (juce::Component*)panel.getMaxPeakLabel (channel),
                                               (juce::Component*)panel.getMaxTruePeakLabel (channel)})
                {
                    EXPECT_FALSE (label->getBounds().isEmpty()) << channel;
                    EXPECT_TRUE (editor.getLocalBounds().contains (label->getBounds())) << channel;
                }
            }

            for (const auto* complaint : complaints)
                EXPECT_EQ (capture.count (complaint), 0) << complaint << "\n"
                                                         << capture.text();
        }
}

TEST (OrvaneShippedSkin, TheDefaultSkinFileNamesDefault)
{
    const auto skinsDirectory = OrvaneParameters::skinsDirectoryOfThisModule();
    const auto file = OrvaneParameters::defaultSkinFile (skinsDirectory);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.loadFileAsString(), "Default");

    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    // Guards the two index accesses below, which would read past the block if the file held fewer
    // than two bytes.
    ASSERT_GE (bytes.getSize(), 2u);
    // The string comparison above works on decoded text and cannot tell encodings apart, hence the
    // look at the raw bytes. The casts matter where char is signed: 0xff would otherwise compare
    // as -1.
    EXPECT_EQ ((unsigned char)bytes[0], 0xff) << "UTF-16 with a byte-order mark";
    EXPECT_EQ ((unsigned char)bytes[1], 0xfe);
}

TEST (OrvaneShippedSkin, TheDefaultSkinHasTheFormatsRootVersionAndSettings)
{
    const auto file = OrvaneParameters::skinsDirectoryOfThisModule().getChildFile ("Default.skin");
    const auto root = juce::parseXML (file);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "orvane-skin");
    EXPECT_EQ (root->getStringAttribute ("version"), "1.4");
    // Five agrees with the settings the state test looks up: "orvane_segment" and the four
    // colours.
    EXPECT_EQ (root->getChildByName ("settings")->getNumChildElements(), 5);
    EXPECT_EQ (root->getChildByName ("settings")->getChildByName ("orvane_segment")->getIntAttribute ("height"), 5);

    int groups = 0;
    for (const auto* family : {"stereo_rms", "stereo_itu", "surround_rms", "surround_itu"})
    {
        // Counts the family's own group, which holds what its modes share. Its absence does not
        // stop the test here but shows up in the total.
        groups += root->getChildByName (family) != nullptr ? 1 : 0;
        for (const auto* mode : {"_normal", "_k12", "_k14", "_k20"})
        {
            const auto* group = root->getChildByName (juce::String (family) + mode);
            ASSERT_NE (group, nullptr) << family << mode;
            ++groups;
            const auto* background = group->getChildByName ("background");
            ASSERT_NE (background, nullptr);
            // One attribute for each combination of the expanded and peaks flags.
            for (const auto* attribute : {"image_no_peaks", "image_peaks", "image_expanded_no_peaks", "image_expanded_peaks"})
                EXPECT_TRUE (background->hasAttribute (attribute)) << family << mode << attribute;
        }
    }
    // Four families with one shared group and four mode groups each: 4 x (1 + 4) = 20. The
    // "surround50" groups are not part of this count.
    EXPECT_EQ (groups, 20);
}
