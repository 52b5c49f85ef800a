#pragma once

#include <juce_graphics/juce_graphics.h>

/** Everything that makes one shipped skin look the way it does: its name, geometry and colours. */
struct SkinStyle
{
    /** How the buttons and needle meters are arranged around the meters. */
    enum class Arrangement
    {
        beside, /**< a column of buttons to the right of the meters */
        below   /**< a grid of buttons under the meters */
    };

    /** A colour in the four numbers a skin's colour settings hold (0..1 each). */
    struct ZoneColour
    {
        float hue, saturation, brightness, alpha;
        juce::Colour toColour() const { return juce::Colour::fromHSV (hue, saturation, brightness, alpha); }
    };

    juce::String name;
    Arrangement arrangement = Arrangement::beside;
    bool yFromBottom = false;
    bool withOverImages = false;
    bool withActiveImages = false;
    /** Buttons show their lamp as a stripe along the bottom edge instead of a dot before the text. */
    bool lampAsStripe = false;

    int segmentUnit = 5;
    int margin = 12;
    int headerHeight = 44;
    int barWidth = 40;
    int barGap = 8;
    int scaleWidth = 44;
    int labelHeight = 16;
    int labelFontSize = 11;
    int buttonWidth = 96;
    int buttonHeight = 24;
    int buttonGap = 10;
    int needleWidth = 202;
    int needleHeight = 44;
    float scaleFontHeight = 10.0f;
    float buttonFontHeight = 12.0f;

    juce::Colour panelTop, panelBottom, panelEdge, well, text, dimText, accent, buttonFace, buttonText;
    ZoneColour red, amber, green, nonlinear;

    /** The colour of a zone index (0 red, 1 amber, 2 green, 3 nonlinear). */
    juce::Colour zoneColour (int zone) const
    {
        switch (zone)
        {
            case 0:
                return red.toColour();
            case 1:
                return amber.toColour();
            case 2:
                return green.toColour();
            default:
                return nonlinear.toColour();
        }
    }

    /** The bar length in pixels: 104 units of the segment height. */
    int barLength() const { return 104 * segmentUnit; }

    /** The classic look: grey panel, buttons beside the meters, y counted from the top. */
    static SkinStyle defaultStyle();
    /** A dark, compact look: finer segments, buttons under the meters, y counted from the bottom. */
    static SkinStyle compactStyle();
};
