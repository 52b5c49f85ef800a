#include "quarn/parameters/ParBoolean.h"

namespace quarn::parameters
{

ParBoolean::ParBoolean (const juce::String& onText, const juce::String& offText) :
    textOn (onText),
    textOff (offText)
{
    // Starting from -1 makes the first setting a change: the new parameter is off with its flag set.
    storeValues (-1.0f, -1.0f);
    setNormalizedValue (0.0f);
}

void ParBoolean::setDefaultRealValue (float value, bool applyNow)
{
    const auto v = onOrOff (value);
    storeDefaultNormalized (v);
    storeDefaultReal (v);

    if (applyNow)
        setNormalizedValue (v);
}

void ParBoolean::setNormalizedValue (float value)
{
    const auto v = onOrOff (value);

    if (v != normalizedValue())
    {
        storeValues (v, v);
        markChanged();
    }
}

float ParBoolean::normalizedFromText (const juce::String& text) const
{
    return text == textOn ? 1.0f : 0.0f;
}

juce::String ParBoolean::textFromNormalized (float value) const
{
    return value == 0.0f ? textOff : textOn;
}

} // namespace quarn::parameters
