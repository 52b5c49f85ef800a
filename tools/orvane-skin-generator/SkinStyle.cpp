/*
 * Builds two ready-made styles by value. Each function starts from the member defaults of
 * SkinStyle and overwrites what differs, so a setting that is absent here keeps the header's
 * value: the first style takes its geometry from there, while the second replaces the sizes too.
 * The functions share no state and can be called in any order.
 */
#include "SkinStyle.h"

SkinStyle SkinStyle::defaultStyle()
{
    SkinStyle style;
    style.name = "Default";
    style.arrangement = Arrangement::beside;
    style.panelTop = juce::Colour (0xff3a3d42);
    style.panelBottom = juce::Colour (0xff24262a);
    style.panelEdge = juce::Colour (0xff55595f);
    style.well = juce::Colour (0xff0b0c0d);
    style.text = juce::Colour (0xffe4e6ea);
    style.dimText = juce::Colour (0xff9aa0a8);
    style.accent = juce::Colour (0xffffb43c);
    style.buttonFace = juce::Colour (0xff4a4e55);
    style.buttonText = juce::Colour (0xffd8dbe0);
    // Zone colours are hue, saturation, brightness and alpha from 0 to 1, unlike the ARGB values
    // above; hue 0.33 is about 119 degrees, a green. ZoneColour has no default values, so a style
    // has to set all four zones.
    style.red = {0.0f, 0.85f, 0.95f, 1.0f};
    style.amber = {0.12f, 0.95f, 1.0f, 1.0f};
    style.green = {0.33f, 0.8f, 0.85f, 1.0f};
    style.nonlinear = {0.45f, 0.55f, 0.7f, 1.0f};
    return style;
}

SkinStyle SkinStyle::compactStyle()
{
    SkinStyle style;
    style.name = "Compact";
    style.arrangement = Arrangement::below;
    style.yFromBottom = true;
    style.withOverImages = true;
    style.withActiveImages = true;
    style.lampAsStripe = true;
    // Shortens the bar as well, since barLength() is 104 units: 416 pixels here against 520 with
    // the default unit of 5.
    style.segmentUnit = 4;
    style.margin = 10;
    style.headerHeight = 28;
    style.barWidth = 28;
    style.barGap = 6;
    style.scaleWidth = 38;
    style.labelHeight = 14;
    style.labelFontSize = 10;
    style.buttonWidth = 60;
    style.buttonHeight = 20;
    style.buttonGap = 4;
    style.needleWidth = 188;
    style.needleHeight = 46;
    style.scaleFontHeight = 9.0f;
    style.buttonFontHeight = 10.5f;
    style.panelTop = juce::Colour (0xff15181d);
    style.panelBottom = juce::Colour (0xff0c0e11);
    style.panelEdge = juce::Colour (0xff2a3038);
    style.well = juce::Colour (0xff000000);
    style.text = juce::Colour (0xffc8d2dc);
    style.dimText = juce::Colour (0xff6c7884);
    style.accent = juce::Colour (0xff38c8e8);
    style.buttonFace = juce::Colour (0xff232930);
    style.buttonText = juce::Colour (0xffa8b4c0);
    style.red = {0.98f, 0.8f, 1.0f, 1.0f};
    style.amber = {0.13f, 0.9f, 1.0f, 1.0f};
    style.green = {0.36f, 0.75f, 0.9f, 1.0f};
    style.nonlinear = {0.52f, 0.6f, 0.75f, 1.0f};
    return style;
}
