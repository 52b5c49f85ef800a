/*
 * Converts between the slider's values and one-based channel text, so value 2 reads "3" and "3"
 * becomes 2, and scales the value to its range.
 */
#include "quarn/widgets/ChannelSlider.h"

#include <cmath>

namespace quarn::widgets
{

juce::String ChannelSlider::getTextFromValue (double value)
{
    if (value < 0.0)
        return "All";

    return juce::String (static_cast<long long> (std::llround (value)) + 1);
}

double ChannelSlider::getValueFromText (const juce::String& text)
{
    if (text == "All")
        return -1.0;

    return text.getDoubleValue() - 1.0;
}

float ChannelSlider::getNormalisedValue() const
{
    const auto range = getRange();

    // An empty range would divide by zero below.
    if (range.getLength() <= 0.0)
        return 0.0f;

    return static_cast<float> ((getValue() - range.getStart()) / range.getLength());
}

} // namespace quarn::widgets
