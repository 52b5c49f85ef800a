#pragma once

#include "plugin/validationio/ReportedValues.h"
#include "quarn/widgets/WindowValidationContent.h"

#include <array>

namespace orvane
{

class OrvaneProcessorInterface;

/** Orvane's validation dialog: the library's file, sample-rate and channel rows plus a box per
    reported value and the format. "Validate" stores the choices in the processor's parameters and
    starts the run with OrvaneAudioProcessor::startValidation; a file chosen with "..." is stored at
    once. The dialog closes with 0 when the editor it was opened from is deleted first, so the borrowed
    processor is never used after the editor is gone. Message thread only. */
class WindowValidationContent : public quarn::widgets::WindowValidationContent
{
public:
    /** A content for the processor (borrowed; it must outlive the content or the editor). */
    explicit WindowValidationContent (OrvaneProcessorInterface& processor);
    ~WindowValidationContent() override;

    /** Opens the modal, always-on-top "Validation" window centred around the editor, filled from the
        processor's parameters, and returns it (it owns and deletes the content). Attach the editor's
        handler with juce::ModalCallbackFunction; it is called with 1 after "Validate", 0 otherwise. */
    static juce::DialogWindow* createDialogWindow (juce::Component* editor, OrvaneProcessorInterface* processor);

    /** Fills the dialog from the processor: channel count, sample rate, channel and file. */
    void initialiseFromProcessor();

    //==============================================================================
    void layoutComponents() override;
    void initialise (int width, int height, int numberOfChannels, int sampleRate, int selectedChannel,
                     const juce::File& validationFile) override;
    void selectValidationFile (const juce::File& file) override;
    void buttonClicked (juce::Button* button) override;

    //==============================================================================
    /** The check boxes (for tests and the snapshot tool): the format, then one per reported value
        in the order of ReportedValues. */
    enum CheckBox
    {
        csvFormat = 0,
        averageMeterLevel = 1 + ReportedValues::averageMeterLevel,
        peakMeterLevel = 1 + ReportedValues::peakMeterLevel,
        truePeakMeterLevel = 1 + ReportedValues::truePeakMeterLevel,
        maximumPeakLevel = 1 + ReportedValues::maximumPeakLevel,
        maximumTruePeakLevel = 1 + ReportedValues::maximumTruePeakLevel,
        stereoMeterValue = 1 + ReportedValues::stereoMeterValue,
        phaseCorrelation = 1 + ReportedValues::phaseCorrelation,
        loudness = 1 + ReportedValues::loudness,
        numberOfCheckBoxes = 1 + ReportedValues::numberOfValues
    };

    /** One of the check boxes. */
    juce::ToggleButton& getCheckBox (CheckBox which) noexcept { return *checkBoxes[static_cast<size_t> (which)]; }
    /** The check box of a reported value. */
    juce::ToggleButton& getValueCheckBox (ReportedValues::Value value) noexcept { return valueBoxes[static_cast<size_t> (value)]; }
    /** The library's buttons and selector, for tests. */
    juce::TextButton& getValidateButton() noexcept { return validateButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    quarn::widgets::ChannelSlider& getChannelSlider() noexcept { return channelSlider; }
    juce::Label& getFileNameLabel() noexcept { return fileNameLabel; }
    juce::Label& getHostSampleRateLabel() noexcept { return hostSampleRateLabel; }

private:
    /** The normalised value of "Validation audio channel" whose real value is the channel. */
    float normalisedChannel (int channel) const;
    /** Ends the dialog with 0 when the editor it was opened from is deleted. */
    struct EditorWatcher : public juce::ComponentListener
    {
        explicit EditorWatcher (WindowValidationContent& contentToClose) :
            content (contentToClose) {}
        void componentBeingDeleted (juce::Component& editor) override;
        WindowValidationContent& content;
    };

    OrvaneProcessorInterface* processor;
    juce::ToggleButton csvFormatBox;
    std::array<juce::ToggleButton, ReportedValues::numberOfValues> valueBoxes;
    std::array<juce::ToggleButton*, numberOfCheckBoxes> checkBoxes;
    EditorWatcher editorWatcher{*this};
    juce::Component::SafePointer<juce::Component> editor;
    bool editorDeleted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowValidationContent)
};
} // namespace orvane
