#include "plugin/ui/PeakLabel.h"

namespace orvane
{

PeakLabel::PeakLabel (int crestFactorToUse) :
    crestFactor (crestFactorToUse)
{
    setLabelColour (juce::Colours::white);
}

void PeakLabel::updateLevel (float newLevel)
{
    if (newLevel == level)
        return;

    level = newLevel;

    // The reading on the K-System scale of the metering mode ("Normal" has crest factor 0: dBFS).
    const float kSystemLevel = (float)crestFactor + level;
    const juce::String digits (kSystemLevel, 1);
    setLabelText (kSystemLevel >= 0.0f ? "+" + digits : digits);

    // The threshold is on the full-scale level, so the label lights near 0 dBFS in every mode.
    setState (level < onThresholdDecibel ? stateOff : stateOn);
}
} // namespace orvane
