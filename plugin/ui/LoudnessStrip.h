#pragma once

#include "plugin/interface/MeterReadingsView.h"
#include "quarn/skin/Skin.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace orvane
{

/** The loudness strip below the meter: the momentary and short-term loudness as bars on a loudness
    scale with the target marked, and six readouts (momentary, short-term, integrated, range, maximum
    true peak, PLR), each with one decimal and a sign. Its face (captions, scale, boxes) is the image
    of the skin element "loudness_strip"; the element's attributes place the bars, readouts and the
    three click areas (the target, which cycles through the choice; the unit, which switches the
    loudness readouts between LUFS and LU relative to the target; the transport, which switches
    "Follow transport": "FOLLOW" while the integration runs only as the host plays, "FREE" while it
    runs whatever the host does). Message thread only. */
class LoudnessStrip : public juce::Component
{
public:
    /** Name of the skin element. */
    static constexpr const char* elementName = "loudness_strip";
    /** The bars' scale, in LUFS. */
    static constexpr float scaleLowestLufs = -60.0f, scaleHighestLufs = 0.0f;
    /** The scale's numbered ticks, in LUFS. */
    static constexpr float scaleStepLu = 10.0f;
    /** The targets to choose from, in LUFS, in the order a click cycles through them. */
    static constexpr int targetsLufs[] = {-23, -24, -16, -14};

    /** Where everything sits, in pixels from the strip's top-left corner. */
    struct Geometry
    {
        int width = 0, height = 0;
        juce::Rectangle<int> momentaryBar, shortTermBar, scaleNumbers, readouts, target, unit, transport;
        int captionHeight = 0;
        float valueFontHeight = 0.0f, captionFontHeight = 0.0f;
    };

    /** The geometry of a strip of the given width with the given side margin (the shipped skins' and the
        one the strip falls back on for a skin without the element's attributes). */
    static Geometry geometryForWidth (int width, int margin);
    /** The captions of the six readouts, in their order. */
    static const char* readoutCaption (int readout);
    /** A reading with one decimal and a sign ("+1.3", "-23.0"), "-inf" for minus infinity and "--.-"
        when the value does not exist (NaN). */
    static juce::String formatReading (float value);
    /** The x of a loudness on the bar scale (clamped to the bar). */
    static float scaleX (float lufs, juce::Rectangle<int> bar);

    LoudnessStrip();

    /** Called when the target, the unit or the transport area is clicked. */
    std::function<void()> onTargetClicked, onUnitClicked, onTransportClicked;

    /** Takes the face, geometry and colours from the skin for a strip of the given width. */
    void applySkin (const quarn::skin::Skin& skin, int width, int margin);
    /** Shows the target (LUFS) and whether the loudness readouts read relative to it, in LU. */
    void setTarget (int targetLufs, bool relative);
    /** Shows whether the integration follows the host's transport. */
    void setFollowsTransport (bool follows);
    /** Shows a new set of readings. */
    void showReadings (const MeterReadingsView::LoudnessReadings& readings);

    /** The texts of the six readouts as shown (tests). */
    juce::StringArray getReadoutTexts() const;
    const Geometry& getGeometry() const noexcept { return geometry; }
    int getTarget() const noexcept { return target; }
    bool isRelative() const noexcept { return relative; }
    bool isFollowingTransport() const noexcept { return followsTransport; }

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    Geometry geometry;
    juce::Image face;
    juce::Colour textColour{0xffe4e6ea}, dimColour{0xff9aa0a8}, momentaryColour{0xff5ad2f0}, shortTermColour{0xff6ee06e},
        targetColour{0xffffb43c}, panelColour{0xff24262a};
    MeterReadingsView::LoudnessReadings readings;
    int target = -23;
    bool relative = false;
    bool followsTransport = false;
};
} // namespace orvane
