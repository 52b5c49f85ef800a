#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace orvane
{

class OrvaneProcessorInterface;

/** What the host sees of one host-visible parameter: the framework's parameter object for index i
    (0 to 9), which forwards to the processor's parameter table and, for new values, to the processor's
    setParameter. Name, value texts and steps are the table's. The framework's wrappers call it from the
    host's threads, the audio thread included; it holds nothing but the index. */
class OrvaneHostParameter : public juce::AudioProcessorParameter
{
public:
    /** Forwards to parameter index of the processor. */
    OrvaneHostParameter (OrvaneProcessorInterface& processor, int index);

    /** The normalised value (0..1). Any thread. */
    float getValue() const override;
    /** Sets the normalised value through the processor's setParameter. Any thread. */
    void setValue (float newValue) override;
    /** The default normalised value. */
    float getDefaultValue() const override;
    /** The display name, cut to maximumStringLength characters. */
    juce::String getName (int maximumStringLength) const override;
    /** No unit. */
    juce::String getLabel() const override { return {}; }
    /** The number of options (2 for on/off). */
    int getNumSteps() const override;
    /** Every host-visible parameter selects from a few options. */
    bool isDiscrete() const override { return true; }
    /** True for the on/off parameters. */
    bool isBoolean() const override;
    /** The option label or "On"/"Off" the table shows for a normalised value. */
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    /** The normalised value of a label; an unknown label gives the first option. */
    float getValueForText (const juce::String& text) const override;

private:
    OrvaneProcessorInterface& owner;
    const int parameterIndex;

    JUCE_DECLARE_NON_COPYABLE (OrvaneHostParameter)
};
} // namespace orvane
