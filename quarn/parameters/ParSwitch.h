#pragma once

#include "quarn/parameters/Parameter.h"

namespace quarn::parameters
{

/** A parameter that selects one of a list of options, each a real value with a label. With n options
    option i has the normalised value i / (n - 1). Options are added while the owner is built, before
    the parameter is shared with other threads. The option's real and normalised values are stored
    together in one atomic write, so a reader on another thread never sees a torn pair. */
class ParSwitch : public virtual Parameter
{
public:
    /** Creates a switch without options; its change flag is set. */
    ParSwitch();

    /** Appends an option; the first one becomes the current value and the default (message thread,
        during construction of the owner). */
    void addOption (float optionRealValue, const juce::String& label);
    /** The number of options. */
    int numberOfOptions() const noexcept { return optionValues.size(); }
    /** The normalised value of the option equal to a real value, or else of the nearest one (the lower
        index on a tie). */
    float normalizedFromReal (float value) const;

    void setDefaultRealValue (float value, bool applyNow) override;
    /** Selects the option nearest to value / step; out-of-range values are clamped to 0..1. */
    void setNormalizedValue (float value) override;
    /** Selects the option equal or nearest to a real value. */
    void setRealValue (float value) override { setNormalizedValue (normalizedFromReal (value)); }
    /** The option index of the first label equal to text (case-sensitive) times the step; -1 if none. */
    float normalizedFromText (const juce::String& text) const override;
    /** The label of the option a normalised value selects; empty when out of range. */
    juce::String textFromNormalized (float value) const override;

private:
    int indexFromNormalized (float value) const noexcept;
    float optionValueAt (int index) const noexcept;

    juce::Array<float> optionValues;
    juce::StringArray optionLabels;
    float step = -1.0f;
};

} // namespace quarn::parameters
