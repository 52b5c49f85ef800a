/*
 * Keeps a text label over a full-size picture and swaps both picture and text colour from one
 * integer state. setAttributes stores the material for the states and then goes through setState
 * with force, so new material shows at once; later calls to setState only pick from what is
 * stored. Size and spacing meet in resized, which setAttributes calls itself.
 */
#include "quarn/widgets/StateLabel.h"

namespace quarn::widgets
{
namespace
{
/** Text justification: right and top. */
const juce::Justification labelJustification (juce::Justification::right | juce::Justification::top);

/** A colour from six hexadecimal digits RRGGBB, always opaque. */
juce::Colour opaqueColourFromHex (const juce::String& rrggbb)
{
    // The prefix lands in the alpha byte only when six digits follow: "ff8000" becomes ffff8000,
    // which is opaque orange.
    return juce::Colour::fromString ("ff" + rrggbb);
}

/** Darkens an image in place with a translucent overlay (nothing for a null image). */
void darken (juce::Image& target, juce::Colour overlay)
{
    if (!target.isValid())
        return;

    juce::Graphics g (target);
    g.fillAll (overlay);
}
} // namespace

StateLabel::StateLabel()
{
    label.setJustificationType (labelJustification);
    // Without a border of its own, the label's text is placed by the two spacing values alone.
    label.setBorderSize (juce::BorderSize<int> (0));

    addAndMakeVisible (label);
    addAndMakeVisible (image);
    image.toBack();
}

StateLabel::~StateLabel() = default;

void StateLabel::setAttributes (const juce::Image& newImageOff, const juce::Image& newImageOn, const juce::Image& newImageActive,
                                const juce::String& newColourOff, const juce::String& newColourOn, const juce::String& newColourActive,
                                int newSpacingLeft, int newSpacingTop, float fontSize)
{
    spacingLeft = newSpacingLeft;
    spacingTop = newSpacingTop;

    label.setFont (juce::Font (fontSize, juce::Font::bold));

    colourOff = opaqueColourFromHex (newColourOff);
    colourOn = opaqueColourFromHex (newColourOn);
    colourActive = opaqueColourFromHex (newColourActive);

    // juce::Image is a shared handle, so real copies are needed: darkening below works in place
    // and would otherwise change the caller's pictures too.
    imageOff = newImageOff.createCopy();
    imageOn = newImageOn.createCopy();
    imageActive = newImageActive.createCopy();

    if (!isEnabled())
    {
        darken (imageOff, disabledOverlay);
        darken (imageOn, disabledOverlay);
        darken (imageActive, disabledOverlay);
    }

    // The state code has not changed here, so without force setState would return early and leave
    // the old picture and colour on show.
    setState (state, true);
    resized();
}

void StateLabel::setLabelColour (juce::Colour colour)
{
    label.setColour (juce::Label::textColourId, colour);
}

void StateLabel::setLabelText (const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
}

void StateLabel::setState (int newState, bool force)
{
    if (newState == state && !force)
        return;

    state = newState;

    if (state == stateActive)
    {
        image.setImage (imageActive);
        setLabelColour (colourActive);
    }
    else if (state == stateOn)
    {
        image.setImage (imageOn);
        setLabelColour (colourOn);
    }
    else
    {
        // Codes other than stateOn and stateActive end here: 7 shows the off picture, while
        // getState still returns 7.
        image.setImage (imageOff);
        setLabelColour (colourOff);
    }
}

void StateLabel::resized()
{
    // The spacing is taken off both sides: a width of 40 with spacingLeft 3 leaves 34 for the
    // text.
    label.setBounds (spacingLeft, spacingTop, getWidth() - 2 * spacingLeft, getHeight() - 2 * spacingTop);
    image.setBounds (0, 0, getWidth(), getHeight());
}
} // namespace quarn::widgets
