#pragma once

#include "plugin/interface/MeterReadingsView.h"
#include "plugin/interface/OrvaneNotices.h"
#include "plugin/validationio/ReportedValues.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace orvane
{

class OrvaneParameters;

/** What the editor, its dialogs and the host parameter objects may ask of the processor: parameter
    values and changes, validation runs, the readings and the notices of change. The processor
    implements it; its users include this header only, so that none of them reaches into the rest
    of the processor and the processor alone knows them all.

    Threads: getParameter, setParameter and getParameterTable's value access on any thread (the host
    parameter objects call them from the host's threads, the audio thread included); everything
    else on the message thread. */
class OrvaneProcessorInterface
{
public:
    virtual ~OrvaneProcessorInterface();

    //==============================================================================
    // Parameters
    /** The normalised value (0..1) of a parameter. Any thread. */
    virtual float getParameter (int index) = 0;
    /** Sets a parameter from the host or a dialog (no gesture). Any thread. */
    virtual void setParameter (int index, float value) = 0;
    /** Sets a parameter as a user gesture that the host records. */
    virtual void changeParameter (int index, float value) = 0;
    /** Whether an on/off parameter is on. */
    virtual bool getBoolean (int index) const = 0;
    /** The real value of a parameter, rounded (20 for K-20, -1 for all channels). */
    virtual int getRealInteger (int index) const = 0;
    /** Whether a parameter changed since its flag was last cleared. */
    virtual bool hasChanged (int index) const = 0;
    /** Clears a parameter's change flag (the editor, once it shows the new value). */
    virtual void clearChangeFlag (int index) = 0;
    /** The averaging algorithm in effect: 0 RMS, 1 ITU-R BS.1770-1. */
    virtual int getAverageAlgorithm() const noexcept = 0;
    /** Puts an averaging algorithm into effect without changing the parameter. */
    virtual void setAverageAlgorithm (int algorithm) = 0;
    /** The name of the skin in use. */
    virtual juce::String getParameterSkinName() const = 0;
    /** Stores the name of the skin in use. */
    virtual void setParameterSkinName (const juce::String& name) = 0;
    /** The validation file, or no file when the stored one does not exist. */
    virtual juce::File getParameterValidationFile() const = 0;
    /** Stores an existing validation file. */
    virtual void setParameterValidationFile (const juce::File& file) = 0;
    /** The parameter table (names, texts, defaults, the skins directory). */
    virtual const OrvaneParameters& getParameterTable() const noexcept = 0;

    //==============================================================================
    // The input
    /** Channels of the main input. */
    virtual int getNumberOfInputChannels() const = 0;
    /** The sample rate of the last prepare, in Hz (0 before one). */
    virtual double getPreparedSampleRate() const = 0;
    /** Whether the last prepare had a sample rate the meters support. Any thread. */
    virtual bool isSampleRateValid() const noexcept = 0;

    //==============================================================================
    // Validation runs
    /** Starts a run of the file; selectedChannel is zero-based or -1 for all. Sends "V+". */
    virtual void startValidation (const juce::File& file, int selectedChannel, bool reportCsv,
                                  const ReportedValues::Flags& values) = 0;
    /** Ends any run and sends "V-". */
    virtual void stopValidation() = 0;
    /** Whether a run is going on. */
    virtual bool isValidating() = 0;
    /** Clears every input block before it is measured while on (the validation dialog is open). */
    virtual void silenceInput (bool on) noexcept = 0;
    /** Where "V+" and "V-" are sent, on the message thread. */
    virtual juce::ActionBroadcaster& getValidationMessages() noexcept = 0;

    //==============================================================================
    // Readings
    /** A read-only view of the published readings (empty while the processor is not prepared); fetch
        it anew for every use. */
    virtual MeterReadingsView getMeterReadings() const noexcept = 0;
    /** Asks for the readings to restart (the Reset button); the audio thread applies it. */
    virtual void requestMeterReset() noexcept = 0;
    /** The notices of new readings and changes, for the editor to poll. */
    virtual const OrvaneNotices& getNotices() const noexcept = 0;
};
} // namespace orvane
