/*
 * Answers the host's questions about one parameter by passing its index on, so no value is cached
 * here and each answer is the processor's at the moment of the call. Live values go through the
 * processor's getParameter and setParameter, so a host change has the same consequences as any
 * other set by index; the default, name, texts and steps come straight from the parameter table.
 */
#include "plugin/parameters/OrvaneHostParameter.h"

#include "plugin/interface/OrvaneProcessorInterface.h"
#include "plugin/parameters/OrvaneParameters.h"
#include "quarn/parameters/ParBoolean.h"
#include "quarn/parameters/ParSwitch.h"

namespace orvane
{

OrvaneHostParameter::OrvaneHostParameter (OrvaneProcessorInterface& processorToUse, int index) :
    owner (processorToUse),
    parameterIndex (index)
{
}

float OrvaneHostParameter::getValue() const
{
    return owner.getParameter (parameterIndex);
}

void OrvaneHostParameter::setValue (float newValue)
{
    owner.setParameter (parameterIndex, newValue);
}

float OrvaneHostParameter::getDefaultValue() const
{
    return owner.getParameterTable().defaultNormalizedValueAt (parameterIndex);
}

juce::String OrvaneHostParameter::getName (int maximumStringLength) const
{
    return owner.getParameterTable().displayNameAt (parameterIndex).substring (0, maximumStringLength);
}

int OrvaneHostParameter::getNumSteps() const
{
    // The parameter's type in the table decides the count, with 2 as the floor for a switch. The
    // four-option "Metering mode" reports 4.
    if (auto* choice = dynamic_cast<quarn::parameters::ParSwitch*> (owner.getParameterTable().parameterAt (parameterIndex)))
        return juce::jmax (2, choice->numberOfOptions());

    // On/off parameters fail the cast and land here.
    return 2;
}

bool OrvaneHostParameter::isBoolean() const
{
    return dynamic_cast<quarn::parameters::ParBoolean*> (owner.getParameterTable().parameterAt (parameterIndex)) != nullptr;
}

juce::String OrvaneHostParameter::getText (float normalisedValue, int maximumStringLength) const
{
    return owner.getParameterTable().textFromNormalizedAt (parameterIndex, normalisedValue).substring (0, maximumStringLength);
}

float OrvaneHostParameter::getValueForText (const juce::String& text) const
{
    // A switch answers -1 for a text that is none of its labels; setting that selects the first option.
    return juce::jlimit (0.0f, 1.0f, owner.getParameterTable().normalizedFromTextAt (parameterIndex, text));
}
} // namespace orvane
