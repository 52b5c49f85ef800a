#include "plugin/ui/WindowValidationContent.h"
#include "quarn/widgets/DialogLauncher.h"

#include "plugin/OrvaneProcessorInterface.h"
#include "plugin/parameters/OrvaneParameters.h"
#include "plugin/parameters/OrvaneParameters.h"
#include "quarn/parameters/ParSwitch.h"

namespace orvane
{

namespace
{
constexpr int contentWidth = 175;
constexpr int contentHeight = 310;

/** Parameter index and label of each check box, in the order of the CheckBox enumeration. */
struct CheckBoxInfo
{
    int parameterIndex;
    const char* label;
};

constexpr std::array<CheckBoxInfo, WindowValidationContent::numberOfCheckBoxes> checkBoxInfo{{
    {OrvaneParameters::validationOutputFormat, "CSV format"},
    {OrvaneParameters::validateAverageMeterLevel, "Average meter level"},
    {OrvaneParameters::validatePeakMeterLevel, "Peak meter level"},
    {OrvaneParameters::validateTruePeakMeterLevel, "True peak meter level"},
    {OrvaneParameters::validateMaximumPeakLevel, "Maximum peak level"},
    {OrvaneParameters::validateMaximumTruePeakLevel, "Max. true peak level"},
    {OrvaneParameters::validateStereoMeterValue, "Stereo meter value"},
    {OrvaneParameters::validatePhaseCorrelation, "Phase correlation"},
    {OrvaneParameters::validateLoudness, "Loudness"},
}};
} // namespace

WindowValidationContent::WindowValidationContent (OrvaneProcessorInterface& processorToUse) :
    processor (&processorToUse),
    checkBoxes{&csvFormatBox, &averageMeterLevelBox, &peakMeterLevelBox, &truePeakMeterLevelBox,
               &maximumPeakLevelBox, &maximumTruePeakLevelBox, &stereoMeterValueBox, &phaseCorrelationBox, &loudnessBox}
{
}

WindowValidationContent::~WindowValidationContent()
{
    if (editor != nullptr)
        editor->removeComponentListener (&editorWatcher);
}

juce::DialogWindow* WindowValidationContent::createDialogWindow (juce::Component* editorComponent,
                                                                 OrvaneProcessorInterface* processorToUse)
{
    // Without a display the framework cannot create the window; say so instead of failing.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        juce::Logger::outputDebugString ("[Orvane] No display: the window \"Validation\" cannot open");
        return nullptr;
    }

    if (processorToUse == nullptr)
        return nullptr;

    auto content = std::make_unique<WindowValidationContent> (*processorToUse);
    content->initialiseFromProcessor();

    if (editorComponent != nullptr)
    {
        content->editor = editorComponent;
        editorComponent->addComponentListener (&content->editorWatcher);
    }

    return quarn::widgets::DialogLauncher::launch ("Validation", std::move (content), editorComponent);
}

void WindowValidationContent::initialiseFromProcessor()
{
    initialise (contentWidth, contentHeight, processor->getNumberOfInputChannels(),
                static_cast<int> (processor->getPreparedSampleRate()),
                processor->getRealInteger (OrvaneParameters::validationAudioChannel),
                processor->getParameterValidationFile());
}

void WindowValidationContent::initialise (int width, int height, int channels, int sampleRate,
                                          int selectedChannel, const juce::File& file)
{
    quarn::widgets::WindowValidationContent::initialise (width, height, channels, sampleRate, selectedChannel, file);

    for (size_t i = 0; i < checkBoxes.size(); ++i)
    {
        checkBoxes[i]->setButtonText (checkBoxInfo[i].label);
        checkBoxes[i]->setToggleState (processor->getBoolean (checkBoxInfo[i].parameterIndex), juce::dontSendNotification);
        addAndMakeVisible (checkBoxes[i]);
    }

    channelSlider.setValue (processor->getRealInteger (OrvaneParameters::validationAudioChannel), juce::dontSendNotification);
    layoutComponents();
}

void WindowValidationContent::layoutComponents()
{
    quarn::widgets::WindowValidationContent::layoutComponents();

    for (auto* checkBox : checkBoxes)
        applyToggleButtonColours (*checkBox);

    // On screen the boxes follow the readings from peak to correlation, with the format last.
    peakMeterLevelBox.setBounds (5, 85, 180, 20);
    truePeakMeterLevelBox.setBounds (5, 105, 180, 20);
    averageMeterLevelBox.setBounds (5, 125, 180, 20);
    maximumPeakLevelBox.setBounds (5, 145, 180, 20);
    maximumTruePeakLevelBox.setBounds (5, 165, 180, 20);
    stereoMeterValueBox.setBounds (5, 185, 180, 20);
    phaseCorrelationBox.setBounds (5, 205, 180, 20);
    loudnessBox.setBounds (5, 225, 180, 20);
    csvFormatBox.setBounds (5, 245, 180, 20);
    validateButton.setBounds (18, 276, 60, 20);
    cancelButton.setBounds (88, 276, 60, 20);
}

void WindowValidationContent::selectValidationFile (const juce::File& file)
{
    if (editorDeleted)
        return;

    validationFile = file;
    processor->setParameterValidationFile (file);
    fileNameLabel.setText (file.getFileName(), juce::dontSendNotification);
}

void WindowValidationContent::buttonClicked (juce::Button* button)
{
    if (button != &validateButton)
    {
        quarn::widgets::WindowValidationContent::buttonClicked (button);
        return;
    }

    if (editorDeleted || !validationFile.existsAsFile())
        return;

    const auto channel = juce::roundToInt (channelSlider.getValue());
    const auto on = [] (const juce::ToggleButton& box)
    { return box.getToggleState() ? 1.0f : 0.0f; };

    processor->setParameter (OrvaneParameters::validationAudioChannel, normalisedChannel (channel));
    processor->setParameter (OrvaneParameters::validationOutputFormat, on (csvFormatBox));
    processor->setParameter (OrvaneParameters::validateAverageMeterLevel, on (averageMeterLevelBox));
    processor->setParameter (OrvaneParameters::validatePeakMeterLevel, on (peakMeterLevelBox));
    processor->setParameter (OrvaneParameters::validateMaximumPeakLevel, on (maximumPeakLevelBox));
    processor->setParameter (OrvaneParameters::validateTruePeakMeterLevel, on (truePeakMeterLevelBox));
    processor->setParameter (OrvaneParameters::validateMaximumTruePeakLevel, on (maximumTruePeakLevelBox));
    processor->setParameter (OrvaneParameters::validateStereoMeterValue, on (stereoMeterValueBox));
    processor->setParameter (OrvaneParameters::validatePhaseCorrelation, on (phaseCorrelationBox));
    processor->setParameter (OrvaneParameters::validateLoudness, on (loudnessBox));

    processor->startValidation (validationFile, channel, csvFormatBox.getToggleState(),
                                averageMeterLevelBox.getToggleState(), peakMeterLevelBox.getToggleState(),
                                maximumPeakLevelBox.getToggleState(), truePeakMeterLevelBox.getToggleState(),
                                maximumTruePeakLevelBox.getToggleState(), stereoMeterValueBox.getToggleState(),
                                phaseCorrelationBox.getToggleState());

    exitDialog (1);
}

float WindowValidationContent::normalisedChannel (int channel) const
{
    const auto& table = processor->getParameterTable();

    if (auto* channels = dynamic_cast<const quarn::parameters::ParSwitch*> (table.parameterAt (OrvaneParameters::validationAudioChannel)))
        return channels->normalizedFromReal (static_cast<float> (channel));

    return 0.0f;
}

void WindowValidationContent::EditorWatcher::componentBeingDeleted (juce::Component& deletedEditor)
{
    deletedEditor.removeComponentListener (this);
    content.editorDeleted = true;
    content.exitDialog (0);
}
} // namespace orvane
