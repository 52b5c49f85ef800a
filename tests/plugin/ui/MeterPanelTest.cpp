// The meter panel against a small skin written to disk: widgets placed by element name for 1, 2, 5 and 6
// channels, the scale settings and zone colours taken from the skin, and readings copied into the widgets.
#include <gtest/gtest.h>

#include "plugin/engine/LevelBallistics.h"
#include "plugin/ui/Orvane.h"
#include "plugin/ui/OrvaneSkin.h"
#include "quarn/widgets/MeterSegmentContinuous.h"

#include <map>
#include <vector>

using namespace orvane;

namespace
{
// The index is also the column in the test skin, so the order must match the column numbers in the
// placement test.
const juce::StringArray surroundSuffixes{"_left", "_right", "_center", "_lfe", "_ls", "_rs"};

/** A skin folder in the temporary directory: one "default" group that places every element the panel
    looks up, in a column per channel, with 30 x 12 label images. */
class PanelSkinFolder
{
public:
    // Writes the images first and then a skin file that names them, so a finished object always
    // offers a complete folder for loading.
    PanelSkinFolder()
    {
        folder.createDirectory();
        juce::Image labelImage (juce::Image::ARGB, labelWidth, labelHeight, true);
        juce::Graphics (labelImage).fillAll (juce::Colours::darkgrey);
        for (auto name : {"label_off.png", "label_on.png"})
        {
            // The stream closes at the end of each round, so the image is written out before a
            // skin is loaded.
            juce::FileOutputStream stream (folder.getChildFile (name));
            juce::PNGImageFormat().writeImageToStream (labelImage, stream);
        }

        juce::String elements;
        auto addChannel = [&elements] (const juce::String& suffix, int column)
        {
            // Columns are 60 pixels apart and labels 30 wide, so neighbours never overlap: column
            // 4 starts at 10 + 240 = 250.
            const int x = 10 + 60 * column;
            elements << "<meter_orvane" << suffix << " x=\"" << x << "\" y=\"40\" segment_width=\"12\"/>\n"
                     << label ("label_over" + suffix, x, 10) << label ("label_peak" + suffix, x, 500)
                     << label ("label_true_peak" + suffix, x, 520);
        };
        // The mono elements share column 0 with _left; a panel built for one channel uses the
        // former, one for two or more the latter.
        addChannel ("", 0);
        for (int i = 0; i < surroundSuffixes.size(); ++i)
            addChannel (surroundSuffixes[i], i);

        // A segment height of 4 makes the bar 104 * 4 = 416 pixels long, from 40 to 456, clear of
        // the labels at 500. Only red gets a colour here, so that the tests can tell skin values
        // from default hues.
        skinFile.replaceWithText ("<orvane-skin version=\"1.4\">\n<settings>\n"
                                  "<orvane_segment height=\"4\"/>\n"
                                  "<orvane_colour_red hue=\"0.95\" saturation=\"0.8\" brightness=\"0.9\"/>\n"
                                  "</settings>\n<default>\n" +
                                  elements + "</default>\n</orvane-skin>\n");
    }

    ~PanelSkinFolder() { folder.deleteRecursively(); }

    static juce::String label (const juce::String& name, int x, int y)
    {
        return "<" + name + " x=\"" + juce::String (x) + "\" y=\"" + juce::String (y) + "\" image_off=\"label_off.png\" image_on=\"label_on.png\"/>\n";
    }

    // The labels in the panel are expected to take their size from the images, so the placement
    // test looks for these numbers.
    static constexpr int labelWidth = 30, labelHeight = 12;
    // createTempFile only picks an unused name; the constructor makes the directory. This member
    // must stay above skinFile, whose initialiser uses it.
    juce::File folder = juce::File::createTempFile ("panel-skin");
    juce::File skinFile = folder.getChildFile ("Panel.skin");
};

class MeterPanel : public ::testing::Test
{
protected:
    // Does the whole sequence: load the skin for the channel count, drop the old widgets, then
    // build and place new ones. It can be called repeatedly on the same panel. A skin that fails
    // to load ends this function, not the calling test.
    void build (int channels, int crestFactor = 20, bool discrete = false, bool expanded = false, bool showPeaks = false)
    {
        ASSERT_TRUE (skin.loadSkin (folder.skinFile, channels, crestFactor, 0, expanded, showPeaks));
        panel.createChannels (channels);
        panel.applySkin (skin, crestFactor, discrete, expanded, false, showPeaks);
    }

    // Members are destroyed from the bottom up: the panel first, the folder on disk last.
    PanelSkinFolder folder;
    OrvaneSkin skin;
    Orvane panel;
};
} // namespace

TEST_F (MeterPanel, PlacesEveryChannelByElementName)
{
    // Columns of the skin's elements: "" for mono, then _left, _right, _center, _lfe, _ls, _rs. 5.0 has
    // L, R, C, Ls and Rs in the 5.1 places, the LFE's left empty.
    const std::map<int, std::vector<int>> columns{{1, {0}}, {2, {0, 1}}, {5, {0, 1, 2, 4, 5}}, {6, {0, 1, 2, 3, 4, 5}}};

    for (const auto& [channels, columnOfChannel] : columns)
    {
        SCOPED_TRACE (channels);
        build (channels);
        ASSERT_EQ (panel.getNumberOfChannels(), channels);

        for (int channel = 0; channel < channels; ++channel)
        {
            // In 5.0 channel 3 is Ls and belongs in column 4, at x = 250, not in the LFE's column
            // 3.
            const int x = 10 + 60 * columnOfChannel[(size_t)channel];
            auto* bar = panel.getLevelMeter (channel);
            ASSERT_NE (bar, nullptr);
            EXPECT_EQ (bar->getBounds(), juce::Rectangle<int> (x, 40, 12, MeterBar::scaleUnits * 4));
            EXPECT_EQ (bar->getOrientation(), quarn::widgets::MeterOrientation::vertical);
            EXPECT_EQ (panel.getOverflowMeter (channel)->getBounds(), juce::Rectangle<int> (x, 10, 30, 12));
            EXPECT_EQ (panel.getMaxPeakLabel (channel)->getBounds(), juce::Rectangle<int> (x, 500, 30, 12));
            EXPECT_EQ (panel.getMaxTruePeakLabel (channel)->getBounds(), juce::Rectangle<int> (x, 520, 30, 12));
            EXPECT_TRUE (bar->isVisible());
            EXPECT_EQ (bar->getParentComponent(), &panel);
        }
    }
}

TEST_F (MeterPanel, ThreeChannelsAreBuiltButNeverPlaced)
{
    // The skin loads and the widgets exist, but none gets bounds, so callers cannot take a
    // non-null meter as a sign that it is placed.
    build (3);
    ASSERT_EQ (panel.getNumberOfChannels(), 3);
    for (int channel = 0; channel < 3; ++channel)
    {
        ASSERT_NE (panel.getLevelMeter (channel), nullptr);
        EXPECT_TRUE (panel.getLevelMeter (channel)->getBounds().isEmpty());
        EXPECT_TRUE (panel.getMaxPeakLabel (channel)->getBounds().isEmpty());
    }
    // An index equal to the channel count gives null, not an access past the end.
    EXPECT_EQ (panel.getLevelMeter (3), nullptr);
}

TEST_F (MeterPanel, ScaleSettingsAndColoursComeFromTheSkin)
{
    // K-14, continuous and expanded: 5 red, 40 amber and 7 green segments. Discrete must stay off
    // because the cast below expects continuous segments.
    build (2, 14, false, true);
    auto* bar = panel.getLevelMeter (1);
    ASSERT_EQ (bar->getNumSegments(), 52) << "expanded K-14";
    EXPECT_EQ (bar->getBarLength(), 104 * 4);

    auto colourOf = [bar] (int segment)
    { return dynamic_cast<quarn::widgets::MeterSegmentContinuous*> (bar->getSegment (segment))->getDimColour(); };
    // Segments 0, 5 and 51 are the first red, the first amber and the last green one. Unlit
    // colours have a fifth of the zone's brightness.
    EXPECT_EQ (colourOf (0), juce::Colour (0.95f, 0.8f, 0.9f, 1.0f).withMultipliedBrightness (0.2f)) << "red from the skin";
    EXPECT_EQ (colourOf (5), juce::Colour (0.18f, 1.0f, 1.0f, 1.0f).withMultipliedBrightness (0.2f)) << "amber's default hue";
    EXPECT_EQ (colourOf (51), juce::Colour (0.3f, 1.0f, 1.0f, 1.0f).withMultipliedBrightness (0.2f)) << "green's default hue";
}

TEST_F (MeterPanel, CreateChannelsDeletesEveryWidget)
{
    build (2);
    // Without applySkin afterwards the panel stays empty, so even channel 0 of the six has no
    // meter.
    panel.createChannels (6);
    EXPECT_EQ (panel.getNumChildComponents(), 0);
    EXPECT_EQ (panel.getLevelMeter (0), nullptr);
    EXPECT_FALSE (panel.isOpaque());
}

TEST_F (MeterPanel, DisabledPanelBuildsDisabledBars)
{
    // Disabled before building, so the new bars have to take over a state that was set when they
    // did not exist.
    panel.setEnabled (false);
    build (1);
    EXPECT_FALSE (panel.getLevelMeter (0)->isEnabled());
    EXPECT_FALSE (panel.getLevelMeter (0)->getSegment (0)->isEnabled());
}

TEST_F (MeterPanel, SizesItselfToItsParent)
{
    juce::Component parent;
    parent.setSize (400, 600);
    // The parent has to be in place before build, which is when the panel takes its size. The
    // parent is destroyed before the panel; a juce::Component lets go of its children without
    // deleting them.
    parent.addChildComponent (panel);
    build (1);
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 400, 600));
}

TEST_F (MeterPanel, UpdateLevelsCopiesTheReadings)
{
    // One chunk long enough for the average to settle: bar and its hold at -20 dBFS, peak at 0 dBFS.
    const auto levels = std::make_shared<LevelBallistics> (2, 0, false, false);
    // Peak 1.0 and true peak 0.5 are linear, the average of -20 is in decibels, and 3 is the
    // overflow count. Channel 1 gets nothing and serves as the untouched comparison.
    levels->updateChannel (0, 1000.0f, 1.0f, 0.5f, -20.0f, 3);

    for (bool showPeaks : {false, true})
    {
        SCOPED_TRACE (showPeaks ? "peaks" : "no peaks");
        // Rebuilt for each pass, while the readings stay the same object, so any difference comes
        // from showPeaks alone.
        build (2, 20, false, false, showPeaks);
        panel.updateLevels (MeterReadingsView (levels));

        auto segment = [this] (int i)
        { return dynamic_cast<quarn::widgets::MeterSegmentContinuous*> (panel.getLevelMeter (0)->getSegment (i)); };
        // K-20: segment 21 covers -20 ... -19 dBFS, segment 22 -21 ... -20.
        EXPECT_FLOAT_EQ (segment (22)->getBarFraction(), 1.0f);
        EXPECT_FLOAT_EQ (segment (21)->getBarFraction(), 0.0f);
        // -1 means that no marker is drawn.
        EXPECT_FLOAT_EQ (segment (0)->getMarkerFraction(), showPeaks ? 1.0f : -1.0f) << "peak meter at 0 dBFS";

        // The labels count from the K-20 reference: 0 dBFS reads +20.0, and the true peak of 0.5,
        // or -6.02 dBFS, reads +14.0.
        EXPECT_EQ (panel.getMaxPeakLabel (0)->getLabelText(), "+20.0");
        EXPECT_EQ (panel.getMaxPeakLabel (0)->getState(), quarn::widgets::StateLabel::stateOn);
        EXPECT_EQ (panel.getMaxTruePeakLabel (0)->getLabelText(), "+14.0");
        EXPECT_EQ (panel.getOverflowMeter (0)->getLabelText(), "3");
        EXPECT_EQ (panel.getOverflowMeter (1)->getLabelText(), "0");
        EXPECT_EQ (panel.getMaxPeakLabel (1)->getState(), quarn::widgets::StateLabel::stateOff);
    }
}
