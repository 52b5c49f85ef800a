// Renders one state of a skin into a PNG: the composed background with its scales, the buttons (those
// of the state shown lit), one meter bar per channel with sample levels, the labels and the needles.
//
// Usage: orvane-skin-preview SKINS_FOLDER SKIN_NAME CHANNELS MODE ALGORITHM EXPANDED PEAKS DISCRETE OUTPUT.png
//   MODE: 0, 12, 14 or 20; ALGORITHM: 0 RMS, 1 ITU-R BS.1770-1; EXPANDED, PEAKS, DISCRETE: 0 or 1.
// The composed background alone (with its scales, without widgets) goes to OUTPUT-background.png.

#include "plugin/ui/MeterBar.h"
#include "plugin/ui/OrvaneSkin.h"
#include "plugin/ui/OverflowMeter.h"
#include "plugin/ui/PeakLabel.h"
#include "quarn/widgets/NeedleMeter.h"

#include <iostream>

using namespace orvane;

int main (int argc, char** argv)
{
    // Nine arguments plus the program's own name.
    if (argc != 10)
    {
        std::cerr << "usage: orvane-skin-preview SKINS_FOLDER SKIN_NAME CHANNELS MODE ALGORITHM EXPANDED PEAKS DISCRETE OUTPUT.png\n";
        return 2;
    }

    // Declared before the components so that it is destroyed after them; JUCE has to stay
    // initialised for as long as they exist.
    juce::ScopedJuceInitialiser_GUI juce;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto skinsFolder = cwd.getChildFile (argv[1]);
    juce::String skinName = argv[2];
    // getIntValue() gives 0 for text without a leading number, so a mistyped mode is taken as 0
    // (Normal) and a mistyped switch as off.
    const int channels = juce::String (argv[3]).getIntValue();
    const int mode = juce::String (argv[4]).getIntValue();
    const int algorithm = juce::String (argv[5]).getIntValue();
    const bool expanded = juce::String (argv[6]).getIntValue() != 0;
    const bool peaks = juce::String (argv[7]).getIntValue() != 0;
    const bool discrete = juce::String (argv[8]).getIntValue() != 0;
    const auto output = cwd.getChildFile (argv[9]);

    OrvaneSkin skin;
    if (!skin.loadSkinByName (skinsFolder, skinName, channels, mode, algorithm, expanded, peaks))
        return 1;

    juce::Component editor;
    juce::ImageComponent background;
    editor.addAndMakeVisible (background);
    // The editor is never sized in main itself, yet the final snapshot takes its local bounds, so
    // its size has to come from the skin.
    skin.buildBackground (background, editor);

    const char* buttonNames[] = {"button_k20", "button_k14", "button_k12", "button_normal", "button_itu", "button_rms",
                                 "button_expand", "button_peaks", "button_hold", "button_discrete", "button_mono",
                                 "button_dim", "button_mute", "button_flip", "button_reset", "button_skin",
                                 "button_validate", "button_about"};
    // Declared after the editor, so the buttons are deleted before their parent.
    juce::OwnedArray<juce::ImageButton> buttons;
    for (const auto* name : buttonNames)
    {
        auto* button = buttons.add (new juce::ImageButton());
        editor.addAndMakeVisible (button);
        skin.styleButton (name, *button);
        const juce::String n (name);
        // Mode 14 with algorithm 1, for instance, lights button_k14 and button_itu. Buttons
        // without a clause here, such as button_hold or button_mute, stay off.
        const bool on = (n == "button_k20" && mode == 20) || (n == "button_k14" && mode == 14) || (n == "button_k12" && mode == 12) || (n == "button_normal" && mode == 0) || (n == "button_itu" && algorithm == 1) || (n == "button_rms" && algorithm == 0) || (n == "button_expand" && expanded) || (n == "button_peaks" && peaks) || (n == "button_discrete" && discrete);
        button->setClickingTogglesState (true);
        button->setToggleState (on, juce::dontSendNotification);
    }

    // The meter panel's part: settings, bars and labels by channel.
    const auto unit = skin.intAttribute (skin.findSettingElement ("orvane_segment"), "height", 5);
    // The colours travel without names, so their order carries the meaning: red, amber, green,
    // nonlinear.
    juce::Array<juce::Colour> colours;
    colours.add (skin.colourFromElement (skin.findSettingElement ("orvane_colour_red"), 0.0f));
    colours.add (skin.colourFromElement (skin.findSettingElement ("orvane_colour_amber"), 0.18f));
    colours.add (skin.colourFromElement (skin.findSettingElement ("orvane_colour_green"), 0.3f));
    colours.add (skin.colourFromElement (skin.findSettingElement ("orvane_colour_nonlinear"), 0.3f));

    // The ITU algorithm gives one loudness over all channels, so a single bar is drawn whatever
    // the channel count.
    const auto panelChannels = algorithm == 1 ? 1 : channels;
    // The single empty suffix leaves the bare element names, such as "meter_orvane"; it also
    // serves panel counts other than 2 and 6.
    juce::StringArray suffixes{""};
    if (panelChannels == 2)
        suffixes = {"_left", "_right"};
    else if (panelChannels == 6)
        suffixes = {"_left", "_right", "_center", "_lfe", "_ls", "_rs"};

    juce::OwnedArray<juce::Component> widgets;
    // The mode number is also the distance in dB from the reference level to full scale. In K-20
    // the first channel averages -20 - 6 = -26 and peaks at -15, the second averages -23.5 and
    // peaks at -12.5.
    const float crest = (float)mode;
    for (int i = 0; i < suffixes.size(); ++i)
    {
        // Sample readings: averages a few dB around the reference level, peaks higher up.
        const float average = -crest - 6.0f + 2.5f * (float)i;
        // The cap keeps the peak just under full scale: in Normal mode the first channel would
        // otherwise reach -6 + 11 = +5.
        const float peak = juce::jmin (-0.05f, average + 11.0f);

        auto* bar = new MeterBar();
        widgets.add (bar);
        bar->buildSegments (mode, discrete, expanded, 2, unit, colours);
        editor.addAndMakeVisible (bar);
        skin.styleMeterBar ("meter_orvane" + suffixes[i], *bar);
        if (peaks)
            bar->setLevels (average, average + 1.0f, peak, peak + 0.5f);
        else
            bar->setBarLevels (average, average + 1.0f);

        auto* over = new OverflowMeter();
        widgets.add (over);
        editor.addAndMakeVisible (over);
        skin.styleStateLabel ("label_over" + suffixes[i], *over);
        // The second channel gets the overflow and the fixed high peaks below, so a run with a
        // single bar shows none of them.
        over->setOverflows (i == 1 ? 2 : 0);

        auto* maxPeak = new PeakLabel (mode);
        widgets.add (maxPeak);
        editor.addAndMakeVisible (maxPeak);
        skin.styleStateLabel ("label_peak" + suffixes[i], *maxPeak);
        maxPeak->updateLevel (i == 1 ? -0.1f : peak + 0.4f);

        auto* maxTruePeak = new PeakLabel (mode);
        widgets.add (maxTruePeak);
        editor.addAndMakeVisible (maxTruePeak);
        skin.styleStateLabel ("label_true_peak" + suffixes[i], *maxTruePeak);
        maxTruePeak->updateLevel (i == 1 ? 0.3f : peak + 0.7f);
    }

    // Declared outside the condition because the needles must still exist when the snapshot is
    // drawn. The test uses the skin's channel count, not the number of bars, so stereo with ITU
    // has needles too.
    quarn::widgets::NeedleMeter stereoMeter, correlationMeter;
    if (channels <= 2)
    {
        editor.addAndMakeVisible (stereoMeter);
        editor.addAndMakeVisible (correlationMeter);
        skin.styleNeedleMeter ("meter_stereo", stereoMeter);
        skin.styleNeedleMeter ("meter_phase_correlation", correlationMeter);
        // Maps a reading from -1..+1 to the meter's 0..1: -0.2 becomes 0.4, and 0.7 below becomes
        // 0.85.
        stereoMeter.setValue (-0.2f * 0.5f + 0.5f);
        correlationMeter.setValue (0.7f * 0.5f + 0.5f);
    }

    background.toBack();
    const auto backgroundFile = output.getSiblingFile (output.getFileNameWithoutExtension() + "-background.png");
    // juce::FileOutputStream appends to an existing file, so an older image has to go first; the
    // same holds for the output file below.
    backgroundFile.deleteFile();
    juce::FileOutputStream backgroundStream (backgroundFile);
    if (backgroundStream.failedToOpen() || !juce::PNGImageFormat().writeImageToStream (background.getImage(), backgroundStream))
    {
        std::cerr << "cannot write " << backgroundFile.getFullPathName() << "\n";
        return 1;
    }

    // Draws the editor with its children at scale 1, one image pixel per component unit.
    const auto snapshot = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    output.deleteFile();
    juce::FileOutputStream stream (output);
    if (stream.failedToOpen() || !juce::PNGImageFormat().writeImageToStream (snapshot, stream))
    {
        std::cerr << "cannot write " << output.getFullPathName() << "\n";
        return 1;
    }

    return 0;
}
