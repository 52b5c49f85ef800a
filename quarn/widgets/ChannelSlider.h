#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quarn::widgets
{

/** A slider that picks one channel of an input: the value −1 stands for all channels and is shown as
    "All", the values 0, 1, … are the channels shown one-based as "1", "2", …. Message thread only. */
class ChannelSlider : public juce::Slider
{
public:
    ChannelSlider() = default;

    /** "All" for a negative value, otherwise the value rounded half away from zero plus one. */
    juce::String getTextFromValue (double value) override;
    /** −1 for exactly "All", otherwise the number in the text minus one. */
    double getValueFromText (const juce::String& text) override;
    /** The value's position in the slider's range, 0 … 1 (0 for an empty range). */
    float getNormalisedValue() const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelSlider)
};

} // namespace quarn::widgets
