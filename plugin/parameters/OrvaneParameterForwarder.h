#pragma once

#include "plugin/interface/OrvaneProcessorInterface.h"
#include "plugin/parameters/OrvaneParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace orvane
{

/** The processor's parameter functions by index, answered from its parameter table: the framework's
    index-based functions (deprecated in the framework, but still how a host parameter object and the
    framework reach a value by its index) and the table access the editor and its dialogs use. The
    processor derives from it and says what a new value of a host-visible parameter does.

    Threads: getParameter, setParameter and the value queries on any thread (the host's threads, the
    audio thread included); the skin name and the validation file on the message thread. */
class OrvaneParameterForwarder : public juce::AudioProcessor,
                                 public OrvaneProcessorInterface
{
public:
    //==============================================================================
    // The framework's functions by index: the host-visible parameters are indices 0 to 9.

    /** The number of host-visible parameters (10). Any thread. */
    int getNumParameters() override;
    /** The normalised value (0..1) of a parameter. Any thread. */
    float getParameter (int index) override;
    /** The display name of a parameter. */
    const juce::String getParameterName (int index) override;
    /** The text of a parameter's current value: the option label or "On"/"Off". */
    const juce::String getParameterText (int index) override;
    /** Sets a parameter from the host or the framework. When a host-visible parameter's change flag is
        then set (a new value, or one not yet shown), hostParameterChanged follows; an internal
        parameter's flag is cleared at once. Any thread, the audio thread included. */
    void setParameter (int index, float value) override;

    using juce::AudioProcessor::getParameterName;
    using juce::AudioProcessor::getParameterText;

    //==============================================================================
    /** Whether an on/off parameter is on. Any thread. */
    bool getBoolean (int index) const override { return parameters.isOnAt (index); }
    /** The real value of a parameter, rounded (20 for K-20, -1 for all channels). Any thread. */
    int getRealInteger (int index) const override { return parameters.realValueRoundedAt (index); }
    /** Whether a parameter changed since its flag was last cleared. Any thread. */
    bool hasChanged (int index) const override { return parameters.isChangedAt (index); }
    /** Clears a parameter's change flag (the editor, once it shows the new value). Any thread. */
    void clearChangeFlag (int index) override { parameters.clearChangedAt (index); }
    /** The name of the skin in use. Message thread. */
    juce::String getParameterSkinName() const override { return parameters.skinName(); }
    /** Stores the name of the skin in use. Message thread. */
    void setParameterSkinName (const juce::String& name) override { parameters.setSkinName (name); }
    /** The validation file, or no file when the stored one does not exist. Message thread. */
    juce::File getParameterValidationFile() const override { return parameters.validationFile(); }
    /** Stores an existing validation file. Message thread. */
    void setParameterValidationFile (const juce::File& file) override { parameters.setValidationFile (file); }
    /** The parameter table. */
    const OrvaneParameters& getParameterTable() const noexcept override { return parameters; }

protected:
    /** Builds the buses and the parameter table of a build variant. */
    OrvaneParameterForwarder (const BusesProperties& buses, const OrvaneBuildVariant& variant);

    /** What a new value of host-visible parameter index does, on the thread that set it. */
    virtual void hostParameterChanged (int index) = 0;

    OrvaneParameters parameters;
};
} // namespace orvane
