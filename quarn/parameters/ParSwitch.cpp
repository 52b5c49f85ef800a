/*
 * Translates between an option's index, its real value and its normalised value, which is the
 * index times the step. Setting a value from either side first finds an index and then takes that
 * option's own numbers, so a value between two options lands on one of them. The first option
 * added selects itself; further ones change the step, but the first option's normalised 0 stays
 * valid.
 */
#include "quarn/parameters/ParSwitch.h"

#include <cmath>

namespace quarn::parameters
{

ParSwitch::ParSwitch()
{
    storeValues (-1.0f, -1.0f);
    storeDefaultNormalized (-1.0f);
    storeDefaultReal (-1.0f);
    markChanged();
}

void ParSwitch::addOption (float optionRealValue, const juce::String& label)
{
    optionValues.add (optionRealValue);
    optionLabels.add (label);

    if (optionLabels.size() == 1)
    {
        setDefaultRealValue (optionRealValue, true);
        markChanged();
    }
    else
    {
        // Three options give 1 / (3 - 1) = 0.5, which places them at 0, 0.5 and 1.
        step = 1.0f / ((float)optionLabels.size() - 1.0f);
    }
}

float ParSwitch::normalizedFromReal (float value) const
{
    const auto index = optionValues.indexOf (value);

    if (index >= 0)
        return (float)index * step;

    // An empty list has no element 0 to measure a distance from.
    if (optionValues.size() < 2)
        return 0.0f * step;

    // For a NaN value no distance compares as smaller, so the first option stays chosen.
    int nearest = 0;
    float nearestDistance = std::abs (value - optionValues.getUnchecked (0));

    for (int i = 1; i < optionValues.size(); ++i)
    {
        const auto distance = std::abs (value - optionValues.getUnchecked (i));

        if (distance < nearestDistance)
        {
            nearest = i;
            nearestDistance = distance;
        }
    }

    return (float)nearest * step;
}

int ParSwitch::indexFromNormalized (float value) const noexcept
{
    // NaN counts as 0: corrupt input must still select an option.
    const auto clamped = std::isnan (value) ? 0.0f : juce::jlimit (0.0f, 1.0f, value);
    return roundHalfAwayFromZero (clamped / step);
}

float ParSwitch::optionValueAt (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, optionValues.size()) ? optionValues.getUnchecked (index) : 0.0f;
}

void ParSwitch::setDefaultRealValue (float value, bool applyNow)
{
    // The default snaps to an option: with real values 0, 10 and 20, a value of 12 stores 0.5 and
    // 10.
    const auto newDefault = normalizedFromReal (value);
    storeDefaultNormalized (newDefault);
    storeDefaultReal (optionValueAt (indexFromNormalized (newDefault)));

    if (applyNow)
        setNormalizedValue (newDefault);
}

void ParSwitch::setNormalizedValue (float value)
{
    const auto newReal = optionValueAt (indexFromNormalized (value));
    // Derived from the option, not from the argument: with three options 0.6 gives index 1 and is
    // stored as 0.5. Of options sharing a real value, the first one's position is stored.
    const auto newNormalized = normalizedFromReal (newReal);

    // Selecting the option already held changes nothing. The normalised value is compared too, so
    // that a switch whose first option equals its initial real value (-1) still takes a valid
    // normalised value instead of keeping -1.
    const auto held = values();
    if (newReal == held.real && newNormalized == held.normalized)
        return;

    storeValues (newNormalized, newReal);
    markChanged();
}

float ParSwitch::normalizedFromText (const juce::String& text) const
{
    const auto index = optionLabels.indexOf (text, false);
    // Check for -1 before passing the result on: setNormalizedValue clamps it to 0, which selects
    // the first option.
    return index >= 0 ? (float)index * step : -1.0f;
}

juce::String ParSwitch::textFromNormalized (float value) const
{
    const auto index = indexFromNormalized (value);
    return juce::isPositiveAndBelow (index, optionLabels.size()) ? optionLabels[index] : juce::String();
}

} // namespace quarn::parameters
