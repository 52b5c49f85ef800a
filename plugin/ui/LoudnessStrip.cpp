/*
 * Lays out and draws two loudness bars, six readouts and three click areas. applySkin starts from
 * geometryForWidth, lets the skin's image and attributes override parts of it, and stores one
 * geometry that paint and mouseUp share, so that what is drawn and what reacts to a click stay
 * together. The setters and showReadings store values and ask for a repaint; paint turns them into
 * pixels through scaleX and into text through getReadoutTexts. A click changes no state here: it
 * calls the owner's callback, and the strip shows a new choice once the owner hands it back
 * through setTarget or setFollowsTransport.
 */
#include "plugin/ui/LoudnessStrip.h"

#include <cmath>

namespace orvane
{
namespace
{
// Sizes the captions and the units and divides the readouts area into cells; getReadoutTexts has
// to return this many texts, in the order of the captions.
constexpr int numberOfReadouts = 6;
const char* const captions[numberOfReadouts] = {"M", "S", "I", "LRA", "TP", "PLR"};

// Only the hex digits are kept, so "#24262a" and "24262a" read the same. Exactly six are taken as
// an opaque RGB colour; another count, such as eight digits with an alpha, gives the fallback.
juce::Colour colourAttribute (const juce::XmlElement* element, const char* name, juce::Colour fallback)
{
    if (element == nullptr || !element->hasAttribute (name))
        return fallback;
    const auto text = element->getStringAttribute (name).retainCharacters ("0123456789abcdefABCDEF");
    return text.length() == 6 ? juce::Colour ((juce::uint32) (0xff000000u | (juce::uint32)text.getHexValue32())) : fallback;
}

// The "_x" attribute alone decides whether the skin places this rectangle. Without it the fallback
// is returned as it is, even if other parts are given; with it, a missing part comes from the
// fallback.
juce::Rectangle<int> rectangleAttribute (const juce::XmlElement* element, const juce::String& stem, juce::Rectangle<int> fallback,
                                         juce::Rectangle<int> within)
{
    if (element == nullptr || !element->hasAttribute (stem + "_x"))
        return fallback;
    // The limits rule out negative sizes and keep position plus size far from integer overflow.
    // The result is then cut to the strip, so a rectangle wholly outside comes out empty and
    // contains no click.
    const auto read = [&] (const char* part, int otherwise)
    { return juce::jlimit (0, 4096, element->getIntAttribute (stem + part, otherwise)); };
    return juce::Rectangle<int> (read ("_x", fallback.getX()), read ("_y", fallback.getY()), read ("_width", fallback.getWidth()),
                                 read ("_height", fallback.getHeight()))
        .getIntersection (within);
}
} // namespace

// The boxes on the right have a fixed width, so the bars and readouts absorb a change of width.
// For width 400 and margin 12 the target and unit boxes start at x 304 and the transport box at
// 212; the bars run from 34 to 198, which is 164 pixels.
LoudnessStrip::Geometry LoudnessStrip::geometryForWidth (int width, int margin)
{
    Geometry g;
    g.width = width;
    g.height = 92;
    const int controlsWidth = 84;
    const int controlsX = width - margin - controlsWidth;
    const int transportX = controlsX - 8 - controlsWidth;
    // Leaves room for the letters M and S, which paint puts left of the bars when the skin has no
    // face.
    const int barX = margin + 22;
    const int barRight = transportX - 14;
    g.momentaryBar = {barX, 8, barRight - barX, 10};
    g.shortTermBar = {barX, 22, barRight - barX, 10};
    g.scaleNumbers = {barX, 34, barRight - barX, 12};
    g.readouts = {margin, 52, controlsX - 8 - margin, 32};
    g.captionHeight = 12;
    g.target = {controlsX, 8, controlsWidth, 38};
    g.transport = {transportX, 8, controlsWidth, 38};
    g.unit = {controlsX, 52, controlsWidth, 32};
    g.valueFontHeight = 15.0f;
    g.captionFontHeight = 10.0f;
    return g;
}

const char* LoudnessStrip::readoutCaption (int readout)
{
    // An index outside 0 to 5 gives an empty string, not a null pointer.
    return juce::isPositiveAndBelow (readout, numberOfReadouts) ? captions[readout] : "";
}

juce::String LoudnessStrip::formatReading (float value)
{
    if (std::isnan (value))
        return "--.-";
    if (std::isinf (value))
        return value < 0.0f ? "-inf" : "+inf";
    // Rounded first, so that −0.04 reads "-0.0" only when it is below zero after rounding.
    const float rounded = std::round (value * 10.0f) / 10.0f;
    // A value of -0.04 rounds to negative zero, which compares equal to zero and is replaced by
    // plain zero, so it reads "+0.0"; -0.06 reads "-0.1".
    return juce::String::formatted ("%+.1f", rounded == 0.0f ? 0.0f : rounded);
}

float LoudnessStrip::scaleX (float lufs, juce::Rectangle<int> bar)
{
    // On a bar at x 34 that is 164 wide, -23 LUFS gives 37/60 of the width, about x 135. Minus
    // infinity is clamped to the left end. NaN needs its own test because its comparisons are
    // false and it would pass through the clamp.
    const float fraction = std::isnan (lufs) ? 0.0f : juce::jlimit (0.0f, 1.0f, (lufs - scaleLowestLufs) / (scaleHighestLufs - scaleLowestLufs));
    return (float)bar.getX() + fraction * (float)bar.getWidth();
}

LoudnessStrip::LoudnessStrip()
{
    // NaN reads as "--.-" and gives a bar of no length, so nothing looks measured before the first
    // showReadings.
    constexpr float none = std::numeric_limits<float>::quiet_NaN();
    readings = {none, none, none, none, none, none, none, none};
    // A usable layout before a skin is applied; applySkin replaces it as a whole.
    geometry = geometryForWidth (400, 12);
    setSize (geometry.width, geometry.height);
}

void LoudnessStrip::applySkin (const quarn::skin::Skin& skin, int width, int margin)
{
    const auto* element = skin.findComponentElement (elementName);
    face = skin.loadElementImage (elementName, "image");
    // The face is drawn unscaled at the origin, so its own size takes precedence over the
    // requested width, and below over the default height.
    const int stripWidth = face.isValid() ? face.getWidth() : width;

    geometry = geometryForWidth (stripWidth, margin);
    if (face.isValid())
        geometry.height = face.getHeight();
    // Has to follow the height taken from the face, since the skin's rectangles are cut to it.
    const juce::Rectangle<int> within (0, 0, geometry.width, geometry.height);
    geometry.momentaryBar = rectangleAttribute (element, "momentary", geometry.momentaryBar, within);
    geometry.shortTermBar = rectangleAttribute (element, "short_term", geometry.shortTermBar, within);
    geometry.scaleNumbers = rectangleAttribute (element, "scale", geometry.scaleNumbers, within);
    geometry.readouts = rectangleAttribute (element, "readouts", geometry.readouts, within);
    geometry.target = rectangleAttribute (element, "target", geometry.target, within);
    geometry.unit = rectangleAttribute (element, "unit", geometry.unit, within);
    geometry.transport = rectangleAttribute (element, "transport", geometry.transport, within);
    if (element != nullptr)
    {
        geometry.captionHeight = juce::jlimit (0, 256, element->getIntAttribute ("caption_height", geometry.captionHeight));
        geometry.valueFontHeight = (float)juce::jlimit (4, 64, element->getIntAttribute ("font_size", (int)geometry.valueFontHeight));
    }

    textColour = colourAttribute (element, "colour_text", textColour);
    dimColour = colourAttribute (element, "colour_dim", dimColour);
    momentaryColour = colourAttribute (element, "colour_momentary", momentaryColour);
    shortTermColour = colourAttribute (element, "colour_short_term", shortTermColour);
    targetColour = colourAttribute (element, "colour_target", targetColour);
    panelColour = colourAttribute (element, "colour_panel", panelColour);
    setSize (geometry.width, geometry.height);
    // setSize does not repaint when the size stays the same, yet the face or colours may have
    // changed.
    repaint();
}

void LoudnessStrip::setTarget (int targetLufs, bool relativeToTarget)
{
    if (target == targetLufs && relative == relativeToTarget)
        return;
    target = targetLufs;
    relative = relativeToTarget;
    repaint();
}

void LoudnessStrip::setFollowsTransport (bool follows)
{
    if (followsTransport == follows)
        return;
    followsTransport = follows;
    repaint();
}

void LoudnessStrip::showReadings (const MeterReadingsView::LoudnessReadings& newReadings)
{
    readings = newReadings;
    repaint();
}

juce::StringArray LoudnessStrip::getReadoutTexts() const
{
    // The offset applies to the three loudness values only: with a target of -23, a momentary
    // -21.7 reads "+1.3". Range and PLR are differences already, and the true peak is on another
    // scale. NaN and minus infinity survive the subtraction, so they keep their special texts.
    const float offset = relative ? (float)target : 0.0f;
    return {formatReading (readings.momentaryLufs - offset), formatReading (readings.shortTermLufs - offset),
            formatReading (readings.integratedLufs - offset), formatReading (readings.loudnessRangeLu),
            formatReading (readings.maxTruePeakDbtp), formatReading (readings.peakToLoudnessRatioLu)};
}

void LoudnessStrip::paint (juce::Graphics& g)
{
    if (face.isValid())
        g.drawImageAt (face, 0, 0);
    else
    {
        // A skin without a face for the strip: a plain panel with the captions.
        g.fillAll (panelColour);
        g.setColour (dimColour);
        g.setFont (juce::Font (geometry.captionFontHeight, juce::Font::bold));
        g.drawText ("M", geometry.momentaryBar.withX (0).withWidth (geometry.momentaryBar.getX() - 4), juce::Justification::centredRight);
        g.drawText ("S", geometry.shortTermBar.withX (0).withWidth (geometry.shortTermBar.getX() - 4), juce::Justification::centredRight);
    }

    // The bars, and the target across both.
    g.setColour (momentaryColour);
    // Fills with the colour set last, so each call needs its setColour first. The bars get plain
    // LUFS even while the readouts are relative; switching the unit does not move them.
    const auto fill = [&] (juce::Rectangle<int> bar, float lufs)
    {
        const float right = scaleX (lufs, bar);
        g.fillRect (juce::Rectangle<float> ((float)bar.getX(), (float)bar.getY(), right - (float)bar.getX(), (float)bar.getHeight()));
    };
    fill (geometry.momentaryBar, readings.momentaryLufs);
    g.setColour (shortTermColour);
    fill (geometry.shortTermBar, readings.shortTermLufs);
    g.setColour (targetColour);
    // The position comes from the momentary bar alone, so the mark fits the short-term bar only if
    // a skin gives both the same x and width. It is two pixels wide, centred on the target, and
    // sticks out two pixels above and below.
    const float targetX = scaleX ((float)target, geometry.momentaryBar);
    g.fillRect (juce::Rectangle<float> (targetX - 1.0f, (float)geometry.momentaryBar.getY() - 2.0f, 2.0f,
                                        (float)(geometry.shortTermBar.getBottom() - geometry.momentaryBar.getY()) + 4.0f));

    // The readouts: units in the caption row (the captions are on the face), values below.
    const auto texts = getReadoutTexts();
    // Whole pixels per cell: a 284 pixel area gives six cells of 47 and leaves 2 pixels unused at
    // the right.
    const int cellWidth = geometry.readouts.getWidth() / numberOfReadouts;
    // Has to agree with getReadoutTexts: the first three switch to LU exactly where the offset is
    // subtracted there.
    const char* const units[numberOfReadouts] = {relative ? "LU" : "LUFS", relative ? "LU" : "LUFS", relative ? "LU" : "LUFS",
                                                 "LU", "dBTP", "LU"};
    for (int i = 0; i < numberOfReadouts; ++i)
    {
        const juce::Rectangle<int> cell (geometry.readouts.getX() + i * cellWidth, geometry.readouts.getY(), cellWidth, geometry.readouts.getHeight());
        auto caption = cell.withHeight (geometry.captionHeight).reduced (3, 0);
        g.setColour (dimColour);
        g.setFont (juce::Font (geometry.captionFontHeight, juce::Font::plain));
        if (!face.isValid())
            g.drawText (captions[i], caption, juce::Justification::centredLeft, false);
        g.drawText (units[i], caption, juce::Justification::centredRight, false);
        g.setColour (textColour);
        g.setFont (juce::Font (geometry.valueFontHeight, juce::Font::bold));
        g.drawText (texts[i], cell.withTrimmedTop (geometry.captionHeight), juce::Justification::centred, false);
    }

    // The target and the unit switch.
    g.setColour (targetColour);
    g.setFont (juce::Font (geometry.valueFontHeight, juce::Font::bold));
    // The target itself stays in LUFS in both modes, as it is the reference the relative values
    // are read against.
    g.drawText (juce::String (target) + " LUFS", geometry.target.withTrimmedTop (geometry.captionHeight), juce::Justification::centred, false);
    g.setColour (textColour);
    g.drawText (relative ? "LU" : "LUFS", geometry.unit.withTrimmedTop (geometry.captionHeight), juce::Justification::centred, false);
    g.setColour (followsTransport ? targetColour : textColour);
    g.drawText (followsTransport ? "FOLLOW" : "FREE", geometry.transport.withTrimmedTop (geometry.captionHeight), juce::Justification::centred, false);
    if (!face.isValid())
    {
        g.setColour (dimColour);
        g.setFont (juce::Font (geometry.captionFontHeight, juce::Font::plain));
        g.drawText ("TARGET", geometry.target.withHeight (geometry.captionHeight), juce::Justification::centred, false);
        g.drawText ("READ AS", geometry.unit.withHeight (geometry.captionHeight), juce::Justification::centred, false);
        g.drawText ("TRANSPORT", geometry.transport.withHeight (geometry.captionHeight), juce::Justification::centred, false);
    }
}

void LoudnessStrip::mouseUp (const juce::MouseEvent& event)
{
    // This is where the button is released, so the place where it was pressed does not matter.
    const auto at = event.getPosition();
    // If a skin makes areas overlap, the first one with a callback wins. The callbacks are tested
    // because calling an empty std::function throws.
    if (geometry.target.contains (at) && onTargetClicked)
        onTargetClicked();
    else if (geometry.unit.contains (at) && onUnitClicked)
        onUnitClicked();
    else if (geometry.transport.contains (at) && onTransportClicked)
        onTransportClicked();
}
} // namespace orvane
