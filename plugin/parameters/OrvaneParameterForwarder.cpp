/*
 * Serves index-based calls from the parameter table and passes host-visible changes on to the
 * derived processor. In setParameter the order matters: the value is stored first, then the change
 * flag is read, and only a set flag leads to hostParameterChanged, on the calling thread.
 */
#include "plugin/parameters/OrvaneParameterForwarder.h"

namespace orvane
{

OrvaneParameterForwarder::OrvaneParameterForwarder (const BusesProperties& buses, const OrvaneBuildVariant& variant) :
    juce::AudioProcessor (buses),
    parameters (variant)
{
}

int OrvaneParameterForwarder::getNumParameters()
{
    return parameters.count (false);
}

float OrvaneParameterForwarder::getParameter (int index)
{
    return parameters.normalizedValueAt (index);
}

const juce::String OrvaneParameterForwarder::getParameterName (int index)
{
    return parameters.displayNameAt (index);
}

const juce::String OrvaneParameterForwarder::getParameterText (int index)
{
    return parameters.displayTextAt (index);
}

void OrvaneParameterForwarder::setParameter (int index, float value)
{
    parameters.setNormalizedValueAt (index, value);

    if (!parameters.isChangedAt (index))
        return;

    // An internal parameter is not the host's: nothing follows and its flag is cleared at once.
    if (index >= parameters.count (false))
    {
        parameters.clearChangedAt (index);
        return;
    }

    // The flag is not cleared here, so the editor can still find the change.
    hostParameterChanged (index);
}
} // namespace orvane
