#pragma once

#include "quarn/parameters/Parameter.h"

namespace quarn::parameters
{

/** An on/off parameter: normalised and real value are both 0 (off) or 1 (on). Any value other than
    exactly 0 means on. */
class ParBoolean : public virtual Parameter
{
public:
    /** Creates the parameter, off, with the texts shown for on and off; its change flag is set. */
    ParBoolean (const juce::String& onText, const juce::String& offText);

    /** Sets both defaults to 1 for on or 0 for off; with applyNow the value follows. */
    void setDefaultOn (bool on, bool applyNow) { setDefaultRealValue (on ? 1.0f : 0.0f, applyNow); }

    void setDefaultRealValue (float value, bool applyNow) override;
    void setNormalizedValue (float value) override;
    void setRealValue (float value) override { setNormalizedValue (value); }
    /** 1 for the on text exactly (case-sensitive), 0 for every other text. */
    float normalizedFromText (const juce::String& text) const override;
    /** The off text for 0, the on text otherwise. */
    juce::String textFromNormalized (float value) const override;

private:
    static float onOrOff (float value) noexcept { return value == 0.0f ? 0.0f : 1.0f; }

    juce::String textOn;
    juce::String textOff;
};

} // namespace quarn::parameters
