#include "quarn/parameters/Parameter.h"

#include <cmath>
#include <limits>

namespace quarn::parameters
{

int Parameter::roundHalfAwayFromZero (float value) noexcept
{
    if (std::isnan (value))
        return 0;

    const float rounded = value >= 0.0f ? value + 0.5f : value - 0.5f;

    // A float beyond the int range cannot be converted; such values only come from corrupt input.
    if (rounded >= 2147483648.0f)
        return std::numeric_limits<int>::max();
    if (rounded <= -2147483648.0f)
        return std::numeric_limits<int>::min();

    return (int)rounded;
}

juce::String Parameter::tagFromName (const juce::String& displayName)
{
    auto tagText = displayName.trim().toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789_ ").replaceCharacter (' ', '_');

    // One left-to-right pass: after each replacement the search resumes behind the underscore just
    // written, so a run of three underscores leaves two.
    juce::String result;
    auto text = tagText.getCharPointer();

    while (!text.isEmpty())
    {
        const auto character = text.getAndAdvance();
        result += character;

        if (character == '_' && *text == '_')
            ++text;
    }

    return result;
}

void Parameter::setDisplayName (const juce::String& newName)
{
    name = newName.trim();
    tag = tagFromName (name);
}

const juce::XmlElement* Parameter::findOwnElement (const juce::XmlElement& parent) const
{
    // Tags match ignoring case, as the framework's tag test does.
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;

    return nullptr;
}

void Parameter::readXml (const juce::XmlElement& parent)
{
    double value = defaultRealValue();

    if (auto* element = findOwnElement (parent))
        value = element->getDoubleAttribute ("value", value);

    // Corrupt settings may hold "nan", which reads as 0 like any other text that is not a number,
    // or numbers beyond the float range, which count as the nearest float.
    if (std::isnan (value))
        value = 0.0;

    value = juce::jlimit ((double)-std::numeric_limits<float>::max(),
                          (double)std::numeric_limits<float>::max(), value);

    setRealValue ((float)value);
}

void Parameter::writeXml (juce::XmlElement& parent) const
{
    // Fixed-point with 20 decimals, the form stored projects carry ("20.00000000000000000000").
    auto* element = parent.createNewChildElement (tag);
    element->setAttribute ("value", juce::String ((double)realValue(), 20));
}

} // namespace quarn::parameters
