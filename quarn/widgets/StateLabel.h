#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quarn::widgets
{
/** An image with a text on top in one of three states, each with its own image and text colour.
    Message thread only. */
class StateLabel : public juce::Component
{
public:
    /** State codes. */
    static constexpr int stateOff = 0;
    static constexpr int stateOn = 1;
    static constexpr int stateActive = 2;

    StateLabel();
    ~StateLabel() override;

    /** Configures the label: copies of the three images, text colours as six hex digits RRGGBB (always
        opaque), the text's insets in pixels and its bold font height. A label that is not enabled at this
        moment keeps darkened images. Shows the current state again. */
    void setAttributes (const juce::Image& imageOff, const juce::Image& imageOn, const juce::Image& imageActive,
                        const juce::String& colourOff, const juce::String& colourOn, const juce::String& colourActive,
                        int spacingLeft, int spacingTop, float fontSize);
    /** Sets the text colour directly, leaving the per-state colours as they are. */
    void setLabelColour (juce::Colour colour);
    /** Sets the text (no change notification). */
    void setLabelText (const juce::String& text);
    /** Shows a state (stateOff, stateOn, stateActive) if it differs from the current one or force is set. */
    void setState (int newState, bool force = false);

    /** The current state code. */
    int getState() const { return state; }
    /** The text shown. */
    juce::String getLabelText() const { return label.getText(); }
    /** The text colour shown. */
    juce::Colour getLabelColour() const { return label.findColour (juce::Label::textColourId); }

    void resized() override;

private:
    int state = stateOff;
    int spacingLeft = 0;
    int spacingTop = 0;
    juce::Label label{"Text label", {}};
    juce::ImageComponent image;
    juce::Image imageOff;
    juce::Image imageOn;
    juce::Image imageActive;
    juce::Colour disabledOverlay = juce::Colours::black.brighter (0.15f).withAlpha (0.6f);
    juce::Colour colourOff;
    juce::Colour colourOn;
    juce::Colour colourActive;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StateLabel)
};
} // namespace quarn::widgets
