/*
 * Turns an overflow count into label text and state when it changes.
 */
#include "plugin/ui/OverflowMeter.h"

namespace orvane
{

OverflowMeter::OverflowMeter()
{
    setLabelColour (juce::Colours::white);
    overflows = 0;
    // setOverflows (0) would return early here, so the text is set directly.
    setLabelText ("0");
}

void OverflowMeter::setOverflows (int newOverflows)
{
    if (newOverflows == overflows)
        return;

    overflows = newOverflows;
    setLabelText (juce::String (overflows));
    setState (overflows != 0 ? stateOn : stateOff);
}
} // namespace orvane
