/*
 * Keeps a table of parameters in index order and saves and restores their values as one XML
 * element. add() fills three parallel lists: one holds the references that keep the parameters
 * alive, one serves lookup by index, and one marks which entries take part in readXml() and
 * toXml(). The methods ending in At go through parameterAt(), whose null for an index outside the
 * table becomes a neutral result or a skipped write.
 */
#include "quarn/parameters/ParameterRegistry.h"

namespace quarn::parameters
{

ParameterRegistry::ParameterRegistry (const juce::String& tag, int total, int hostVisible,
                                      const juce::String& versionString) :
    totalCount (total),
    hostVisibleCount (hostVisible),
    settingsTag (tag),
    version (versionString)
{
}

ParameterRegistry::~ParameterRegistry()
{
    // The raw pointers go first, so the lookup list never points at a deleted parameter. The loop
    // then drops the references from the highest index down, which shifts no remaining entry: with
    // three parameters the order is 2, 1, 0.
    persistFlags.clear();
    parameters.clear();

    for (int i = ownedParameters.size(); --i >= 0;)
        ownedParameters.remove (i);
}

void ParameterRegistry::add (Parameter* parameter, int index)
{
    // The index is only checked, in debug builds, against the append position; it never places the
    // parameter, so calls must come in index order.
    jassert (index == parameters.size());
    juce::ignoreUnused (index);

    ownedParameters.add (parameter);
    parameters.add (parameter);
    persistFlags.add (true);
}

juce::String ParameterRegistry::displayNameAt (int index) const
{
    auto* p = parameterAt (index);
    return p != nullptr ? p->displayName() : juce::String();
}

float ParameterRegistry::normalizedValueAt (int index) const
{
    auto* p = parameterAt (index);
    return p != nullptr ? p->normalizedValue() : 0.0f;
}

void ParameterRegistry::setNormalizedValueAt (int index, float value)
{
    if (auto* p = parameterAt (index))
        p->setNormalizedValue (value);
}

int ParameterRegistry::realValueRoundedAt (int index) const
{
    auto* p = parameterAt (index);
    return p != nullptr ? p->realValueRounded() : 0;
}

bool ParameterRegistry::isOnAt (int index) const
{
    auto* p = parameterAt (index);
    return p != nullptr && p->isOn();
}

juce::String ParameterRegistry::displayTextAt (int index) const
{
    auto* p = parameterAt (index);
    return p != nullptr ? p->displayText() : juce::String();
}

void ParameterRegistry::setDisplayTextAt (int index, const juce::String& text)
{
    if (auto* p = parameterAt (index))
        p->setDisplayText (text);
}

bool ParameterRegistry::isChangedAt (int index) const
{
    auto* p = parameterAt (index);
    return p != nullptr && p->isChanged();
}

void ParameterRegistry::clearChangedAt (int index)
{
    if (auto* p = parameterAt (index))
        p->clearChanged();
}

juce::String ParameterRegistry::textFromNormalizedAt (int index, float value) const
{
    auto* p = parameterAt (index);
    return p != nullptr ? p->textFromNormalized (value) : juce::String();
}

float ParameterRegistry::normalizedFromTextAt (int index, const juce::String& text) const
{
    auto* p = parameterAt (index);
    return p != nullptr ? p->normalizedFromText (text) : 0.0f;
}

float ParameterRegistry::defaultNormalizedValueAt (int index) const
{
    auto* p = parameterAt (index);
    return p != nullptr ? p->defaultNormalizedValue() : 0.0f;
}

void ParameterRegistry::readXml (const juce::XmlElement* settings)
{
    if (settings == nullptr || !settings->getTagName().equalsIgnoreCase (settingsTag))
        return;

    // Parameter::readXml() finds its child by tag, so the order of the children does not matter;
    // of two with the same tag the first counts.
    for (int i = 0; i < parameters.size(); ++i)
        if (persistFlags[i])
            parameters.getUnchecked (i)->readXml (*settings);
}

juce::XmlElement ParameterRegistry::toXml() const
{
    juce::XmlElement settings (settingsTag);
    settings.setAttribute ("version", version);

    for (int i = 0; i < parameters.size(); ++i)
        if (persistFlags[i])
            parameters.getUnchecked (i)->writeXml (settings);

    return settings;
}

} // namespace quarn::parameters
