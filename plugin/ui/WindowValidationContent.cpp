/*
 * Builds the validation dialog from the processor's parameters and, on Validate, writes the
 * choices back and starts the run. createDialogWindow makes the content, fills it through
 * initialiseFromProcessor and initialise, and hooks editorWatcher to the editor before handing the
 * content to the launcher. ReportedValues::all() drives the labels, start states, positions and
 * storing of the value boxes, with value.value as the index into valueBoxes. Once the watcher has
 * set editorDeleted, choosing a file or pressing Validate returns without touching the processor.
 */
#include "plugin/ui/WindowValidationContent.h"
#include "quarn/widgets/DialogLauncher.h"

#include "plugin/interface/OrvaneProcessorInterface.h"
#include "plugin/parameters/OrvaneParameters.h"
#include "plugin/parameters/OrvaneParameters.h"
#include "quarn/parameters/ParSwitch.h"

#include <algorithm>
#include <vector>

namespace orvane
{

namespace
{
// The boxes of the reported values start at this row; each value has its row, the format is last,
// and the Validate and Cancel buttons follow it.
constexpr int firstBoxTop = 85, boxHeight = 20;
// The value rows and the format row make numberOfValues + 1 rows of 20 pixels, and the buttons
// start 11 pixels below them. With 2 values that would be 85 + 20 * 3 + 11 = 156.
constexpr int buttonsTop = firstBoxTop + boxHeight * (ReportedValues::numberOfValues + 1) + 11;

constexpr int contentWidth = 175;
constexpr int contentHeight = buttonsTop + 34;
} // namespace

WindowValidationContent::WindowValidationContent (OrvaneProcessorInterface& processorToUse) :
    processor (&processorToUse),
    checkBoxes{}
{
    // Slot 0 is the format, so value i sits at 1 + i, as the CheckBox enumerators expect. The
    // pointers stay valid because the boxes are members and the class cannot be copied.
    checkBoxes[csvFormat] = &csvFormatBox;
    for (size_t i = 0; i < valueBoxes.size(); ++i)
        checkBoxes[1 + i] = &valueBoxes[i];
}

WindowValidationContent::~WindowValidationContent()
{
    // editor is a SafePointer and reads as null once the component is gone. While the component
    // lives, the watcher must be taken off it, because the watcher is a member and dies with this
    // content.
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

    // Without an editor nothing sets editorDeleted, so the processor must then outlive the
    // content.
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

    csvFormatBox.setButtonText ("CSV format");
    csvFormatBox.setToggleState (processor->getBoolean (OrvaneParameters::validationOutputFormat), juce::dontSendNotification);
    for (const auto& value : ReportedValues::all())
    {
        auto& box = valueBoxes[(size_t)value.value];
        box.setButtonText (value.checkBoxLabel);
        box.setToggleState (processor->getBoolean (value.parameterIndex), juce::dontSendNotification);
    }
    for (auto* box : checkBoxes)
        addAndMakeVisible (box);

    channelSlider.setValue (processor->getRealInteger (OrvaneParameters::validationAudioChannel), juce::dontSendNotification);
    layoutComponents();
}

void WindowValidationContent::layoutComponents()
{
    // The library's layout runs first, so that the button bounds set below are the final ones.
    quarn::widgets::WindowValidationContent::layoutComponents();

    for (auto* checkBox : checkBoxes)
        applyToggleButtonColours (*checkBox);

    // On screen the boxes follow the readings from peak to correlation, with the format last.
    for (const auto& value : ReportedValues::all())
        valueBoxes[(size_t)value.value].setBounds (5, firstBoxTop + boxHeight * value.dialogRow, 180, boxHeight);
    csvFormatBox.setBounds (5, firstBoxTop + boxHeight * ReportedValues::numberOfValues, 180, boxHeight);
    validateButton.setBounds (18, buttonsTop, 60, 20);
    cancelButton.setBounds (88, buttonsTop, 60, 20);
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

    // Without an existing file nothing is stored and the dialog stays open.
    if (editorDeleted || !validationFile.existsAsFile())
        return;

    const auto channel = juce::roundToInt (channelSlider.getValue());
    const auto on = [] (const juce::ToggleButton& box)
    { return box.getToggleState() ? 1.0f : 0.0f; };

    // Parameters are set as normalised values: the channel is converted, while a box gives 0 or 1
    // directly.
    processor->setParameter (OrvaneParameters::validationAudioChannel, normalisedChannel (channel));
    processor->setParameter (OrvaneParameters::validationOutputFormat, on (csvFormatBox));
    // The choices are stored in the order of their parameters' indices.
    ReportedValues::Flags values{};
    std::vector<std::pair<int, float>> choices;
    for (const auto& value : ReportedValues::all())
    {
        const auto& box = valueBoxes[(size_t)value.value];
        choices.emplace_back (value.parameterIndex, on (box));
        values[(size_t)value.value] = box.getToggleState();
    }
    // Pairs compare by their first member, the index: (9, 1.0) and (4, 0.0) end up as 4, then 9.
    std::sort (choices.begin(), choices.end());
    for (const auto& [index, choice] : choices)
        processor->setParameter (index, choice);

    // The run gets its channel, format and values as arguments, taken from the same controls as
    // the parameters above.
    processor->startValidation (validationFile, channel, csvFormatBox.getToggleState(), values);

    exitDialog (1);
}

float WindowValidationContent::normalisedChannel (int channel) const
{
    const auto& table = processor->getParameterTable();

    // The cast gives null when the table's entry is not a ParSwitch; the result is then 0.
    if (auto* channels = dynamic_cast<const quarn::parameters::ParSwitch*> (table.parameterAt (OrvaneParameters::validationAudioChannel)))
        return channels->normalizedFromReal (static_cast<float> (channel));

    return 0.0f;
}

void WindowValidationContent::EditorWatcher::componentBeingDeleted (juce::Component& deletedEditor)
{
    deletedEditor.removeComponentListener (this);
    // The flag is set before the dialog is asked to close, so that a click handled before the
    // window is gone no longer reaches the processor.
    content.editorDeleted = true;
    content.exitDialog (0);
}
} // namespace orvane
