#pragma once

#include "SkinPainter.h"

#include <juce_core/juce_core.h>

/** Writes one shipped skin: its skin file with every group, element and setting the plug-in looks up,
    and every image the file names, in a folder named after the skin beside the file. */
class SkinBuilder
{
public:
    explicit SkinBuilder (const SkinStyle& style);

    /** Writes "<name>.skin" and the folder "<name>/" into the skins folder; false (with the reason in
        error) when a file cannot be written. */
    bool writeTo (const juce::File& skinsFolder, juce::String& error);

private:
    /** Where everything sits for one layout (stereo: 2 bars, 5.1: 6 bars, 5.0: 5 bars), y from the top. */
    struct Layout
    {
        int width = 0, height = 0;
        int barsTop = 0;
        juce::Rectangle<int> scaleLeft, scaleRight;
        juce::Array<juce::Rectangle<int>> bars;
        juce::Rectangle<int> summedBar;
        juce::Array<int> labelRows;
        juce::Array<std::pair<juce::String, juce::Rectangle<int>>> buttons;
        juce::Array<std::pair<juce::String, int>> buttonHeadings;
        juce::Rectangle<int> stereoMeter, correlationMeter;
        juce::Rectangle<int> legend;
        /** The switch of the loudness strip, in the header. */
        juce::Rectangle<int> loudnessButton;
    };

    Layout makeLayout (int numberOfChannels) const;
    void placeButtons (Layout& layout, int x, int y) const;

    bool writeImage (const juce::String& fileName, const juce::Image& image);
    juce::Image background (const Layout& layout, bool isSurround, bool isItu, int crestFactor, bool isExpanded,
                            bool showPeaks) const;

    void setPosition (juce::XmlElement& element, const Layout& layout, juce::Rectangle<int> area) const;
    void addMeterElements (juce::XmlElement& group, const Layout& layout, int numberOfChannels);
    void addButtons (juce::XmlElement& group, const Layout& layout);
    void addNeedleMeters (juce::XmlElement& group, const Layout& layout);
    /** The loudness strip under a layout's window: its face image and where its parts sit. */
    void addLoudnessStrip (juce::XmlElement& group, const Layout& layout);
    /** The group of one meter state: layoutName is "stereo", "surround" (5.1) or "surround50" (5.0). */
    void addCurrentGroup (juce::XmlElement& root, const Layout& layout, const juce::String& layoutName, bool isItu,
                          int crestFactor);
    juce::XmlElement* addSetting (juce::XmlElement& settings, const juce::String& name, const SkinStyle::ZoneColour& colour);

    SkinStyle style;
    SkinPainter painter;
    juce::File imageFolder;
    juce::String firstError;
};
