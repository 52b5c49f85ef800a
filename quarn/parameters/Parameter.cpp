#include "quarn/parameters/Parameter.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace quarn::parameters
{

std::uint64_t Parameter::pack (Values values) noexcept
{
    std::uint32_t normalizedBits, realBits;
    std::memcpy (&normalizedBits, &values.normalized, sizeof (normalizedBits));
    std::memcpy (&realBits, &values.real, sizeof (realBits));
    return (std::uint64_t)normalizedBits << 32 | realBits;
}

Parameter::Values Parameter::unpack (std::uint64_t bits) noexcept
{
    const auto normalizedBits = (std::uint32_t) (bits >> 32);
    const auto realBits = (std::uint32_t)bits;
    Values values;
    std::memcpy (&values.normalized, &normalizedBits, sizeof (normalizedBits));
    std::memcpy (&values.real, &realBits, sizeof (realBits));
    return values;
}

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

juce::String Parameter::withBoundedExponent (const juce::String& numberText)
{
    // The framework's number reader overflows an int on an exponent of ten digits or more. Any
    // exponent beyond six digits gives infinity or zero anyway; it is cut to 999999, which gives the
    // same number.
    auto text = numberText.getCharPointer().findEndOfWhitespace();

    if (*text == '-' || *text == '+')
        ++text;

    while (text.isDigit() || *text == '.')
        ++text;

    if (*text != 'e' && *text != 'E')
        return numberText;

    ++text;
    if (*text == '-' || *text == '+')
        ++text;

    while (*text == '0')
        ++text;

    auto digitsEnd = text;
    int digits = 0;
    while (digitsEnd.isDigit())
    {
        ++digitsEnd;
        ++digits;
    }

    if (digits <= 6)
        return numberText;

    const auto start = numberText.getCharPointer();
    return juce::String (start, text) + "999999" + juce::String (digitsEnd);
}

void Parameter::readXml (const juce::XmlElement& parent)
{
    double value = defaultRealValue();

    if (auto* element = findOwnElement (parent))
        if (element->hasAttribute ("value"))
            value = withBoundedExponent (element->getStringAttribute ("value")).getDoubleValue();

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
