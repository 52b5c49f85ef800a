/*
 * Holds one string behind a lock; loading and saving use the same locked setter and getter, so
 * loading an equal text raises no change flag.
 */
#include "quarn/parameters/ParString.h"

namespace quarn::parameters
{

ParString::ParString (const juce::String& initialText) :
    text (initialText)
{
    markChanged();
}

juce::String ParString::displayText() const
{
    const juce::ScopedLock lock (textLock);
    return text;
}

void ParString::setDisplayText (const juce::String& newText)
{
    // Held across flag and assignment: a reader reacting to the flag waits here for the new text.
    const juce::ScopedLock lock (textLock);
    if (newText != text)
        markChanged();

    text = newText;
}

void ParString::readXml (const juce::XmlElement& parent)
{
    if (auto* element = findOwnElement (parent))
        setDisplayText (element->getStringAttribute ("value"));
}

void ParString::writeXml (juce::XmlElement& parent) const
{
    parent.createNewChildElement (xmlTag())->setAttribute ("value", displayText());
}

} // namespace quarn::parameters
