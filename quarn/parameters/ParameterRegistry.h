#pragma once

#include "quarn/parameters/Parameter.h"

namespace quarn::parameters
{

/** The parameters of a plug-in in index order: how many exist and how many the host sees, access by
    index, and the settings XML element that stores them all with a project.

    The lists are filled once, while the owner is built, and never change afterwards; value access
    follows Parameter (no locks). An index outside the table reads as 0, false or empty text and is
    ignored when written. */
class ParameterRegistry
{
public:
    /** Creates an empty registry for the settings element settingsTag, with the declared total and
        host-visible counts and the version written into the settings. */
    ParameterRegistry (const juce::String& settingsTag, int totalCount, int hostVisibleCount,
                       const juce::String& versionString);
    /** Deletes the parameters, the last one first. */
    ~ParameterRegistry();

    /** Takes ownership of a parameter; index is the position the caller intends (the number added
        before). */
    void add (Parameter* parameter, int index);
    /** The declared total count (includeHidden) or the host-visible count. */
    int count (bool includeHidden) const noexcept { return includeHidden ? totalCount : hostVisibleCount; }

    //==============================================================================
    /** The display name of parameter index. */
    juce::String displayNameAt (int index) const;
    /** The normalised value of parameter index (any thread). */
    float normalizedValueAt (int index) const;
    /** Sets the normalised value of parameter index (any thread). */
    void setNormalizedValueAt (int index, float value);
    /** The real value of parameter index, rounded (any thread). */
    int realValueRoundedAt (int index) const;
    /** True when parameter index is on (any thread). */
    bool isOnAt (int index) const;
    /** The text shown for the value of parameter index. */
    juce::String displayTextAt (int index) const;
    /** Sets parameter index from a text as shown by displayTextAt. */
    void setDisplayTextAt (int index, const juce::String& text);
    /** True while the change flag of parameter index is set (any thread). */
    bool isChangedAt (int index) const;
    /** Clears the change flag of parameter index (any thread). */
    void clearChangedAt (int index);

    //==============================================================================
    /** The text parameter index shows for a given normalised value (what a host asks for a value it
        is about to set). */
    juce::String textFromNormalizedAt (int index, float value) const;
    /** The normalised value a text stands for on parameter index. */
    float normalizedFromTextAt (int index, const juce::String& text) const;
    /** The default normalised value of parameter index. */
    float defaultNormalizedValueAt (int index) const;
    /** The parameter at index, or null outside the table. */
    Parameter* parameterAt (int index) const noexcept { return parameters[index]; }

    //==============================================================================
    /** Loads every persisted parameter from a settings element. Nothing changes when the element is
        absent or has another tag (ignoring case); a parameter without its child takes its default
        (numbers) or keeps its text (strings). */
    void readXml (const juce::XmlElement* settings);
    /** The settings element of the current values: the version and one child per parameter. */
    juce::XmlElement toXml() const;

private:
    const int totalCount;
    const int hostVisibleCount;
    const juce::String settingsTag;
    const juce::String version;
    juce::ReferenceCountedArray<Parameter> ownedParameters;
    juce::Array<Parameter*> parameters;
    juce::Array<bool> persistFlags;

    JUCE_DECLARE_NON_COPYABLE (ParameterRegistry)
};

} // namespace quarn::parameters
