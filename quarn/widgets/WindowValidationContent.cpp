/*
 * Sets up and runs the shared controls of a validation dialog, leaving the actual validation to a
 * derived class. initialise fills the controls and registers this object as their listener, while
 * colours and positions come from the separate layoutComponents call. Clicks arrive in
 * buttonClicked, which either ends the modal state or opens the file chooser; a chosen file goes
 * on to the derived class through selectValidationFile.
 */
#include "quarn/widgets/WindowValidationContent.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace quarn::widgets
{

WindowValidationContent::WindowValidationContent()
{
    channelSlider.setRange (-1.0, 0.0, 1.0);
    // A new slider stands at 0, which would mean the first channel; -1 stands for all channels.
    channelSlider.setValue (-1.0, juce::dontSendNotification);
    channelSlider.setSliderStyle (juce::Slider::IncDecButtons);
    // The text box is read-only, so the user changes the channel with the two buttons and cannot
    // type a number.
    channelSlider.setTextBoxStyle (juce::Slider::TextBoxLeft, true, 30, 20);
    channelSlider.setIncDecButtonsMode (juce::Slider::incDecButtonsNotDraggable);
}

WindowValidationContent::~WindowValidationContent() = default;

void WindowValidationContent::closeWindow()
{
    exitDialog (0);
}

void WindowValidationContent::exitDialog (int result)
{
    // Outside a dialog window the search gives null and the result is dropped.
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (result);
}

void WindowValidationContent::applyToggleButtonColours (juce::Component& checkBox)
{
    // Colours are stored on a component by id, whatever its type, so a plain Component is enough
    // here; only toggle buttons look these ids up.
    checkBox.setColour (juce::ToggleButton::textColourId, juce::Colours::black);
    checkBox.setColour (juce::ToggleButton::tickColourId, juce::Colours::black);
    checkBox.setColour (juce::ToggleButton::tickDisabledColourId, juce::Colours::grey);
}

void WindowValidationContent::layoutComponents()
{
    for (auto* label : {&hostSampleRateCaption, &channelCaption, &fileNameLabel, &hostSampleRateLabel})
        label->setColour (juce::Label::textColourId, juce::Colours::black);

    for (auto* label : {&fileNameLabel, &hostSampleRateLabel})
    {
        label->setColour (juce::Label::outlineColourId, juce::Colours::grey);
        // A minimum scale of 1 forbids squeezing the letters: a long file name is cut short
        // instead of being drawn narrower.
        label->setMinimumHorizontalScale (1.0f);
    }

    channelSlider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::black);
    channelSlider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::grey);

    validateButton.setColour (juce::TextButton::buttonColourId, juce::Colours::yellow);
    validateButton.setColour (juce::TextButton::textColourOffId, juce::Colours::black);

    // Positions are fixed and do not follow the content's size. The three rows start 24 pixels
    // apart, at 7, 31 and 55, and the area from 75 down to the buttons at 256 is left free by this
    // class.
    fileNameLabel.setBounds (8, 7, 120, 20);
    selectFileButton.setBounds (131, 7, 30, 20);
    hostSampleRateCaption.setBounds (4, 31, 75, 20);
    hostSampleRateLabel.setBounds (70, 31, 82, 20);
    channelCaption.setBounds (4, 55, 75, 20);
    channelSlider.setBounds (70, 55, 70, 20);
    validateButton.setBounds (18, 256, 60, 20);
    cancelButton.setBounds (88, 256, 60, 20);
}

void WindowValidationContent::initialise (int width, int height, int channels, int sampleRate,
                                          int selectedChannel, const juce::File& file)
{
    setSize (width, height);
    validationFile = file;
    fileNameLabel.setText (validationFile.getFileName(), juce::dontSendNotification);

    selectFileButton.setButtonText ("...");
    selectFileButton.addListener (this);
    hostSampleRateCaption.setText ("Host SR: ", juce::dontSendNotification);
    hostSampleRateLabel.setText (formatSampleRate (sampleRate), juce::dontSendNotification);

    channelCaption.setText ("Channel: ", juce::dontSendNotification);
    // Channels are counted from 0, so the highest choice is one less than their number: 2 channels
    // give the range -1 to 1, that is all, first and second.
    numberOfChannels = channels;
    // With no channels at all the range still holds "All", so the slider never sees an empty range.
    channelSlider.setRange (-1.0, juce::jmax (-1, numberOfChannels - 1), 1.0);
    channelSlider.setValue (-1.0, juce::dontSendNotification);
    // The range must already be set, because the slider clamps to it: channel 7 of a two-channel
    // signal becomes 1. No notification is sent, so filling the dialog does not look like a user's
    // choice.
    channelSlider.setValue (selectedChannel, juce::dontSendNotification);

    validateButton.setButtonText ("Validate");
    cancelButton.setButtonText ("Cancel");
    validateButton.addListener (this);
    cancelButton.addListener (this);

    // Later children lie in front. Both captions reach to x 79 while their values begin at 70, so
    // each caption is added before its value, which then stays on top in the overlap and receives
    // the clicks there.
    for (auto* child : std::initializer_list<juce::Component*>{&fileNameLabel, &hostSampleRateCaption,
                                                               &hostSampleRateLabel, &selectFileButton,
                                                               &validateButton, &cancelButton,
                                                               &channelCaption, &channelSlider})
        addAndMakeVisible (child);
}

void WindowValidationContent::buttonClicked (juce::Button* button)
{
    // A click on validateButton arrives here too but has no branch; a derived class overrides this
    // method to act on it and passes the other buttons on.
    if (button == &cancelButton)
        closeWindow();
    else if (button == &selectFileButton)
        chooseValidationFile();
}

void WindowValidationContent::chooseValidationFile()
{
    // The chooser starts at the current file, and the last argument selects the framework's own
    // browser instead of the system's. validationFile is not changed here: the choice is only
    // passed to selectValidationFile, and cancelling passes nothing.
    juce::FileChooser chooser ("Open audio file for validation", validationFile, audioFileWildcards(), false);
    // This pointer lives on the stack and turns null if the dialog is deleted, so it can be tested
    // after the chooser returns without touching a member.
    const juce::Component::SafePointer<WindowValidationContent> stillOpen (this);

    // The chooser runs a modal loop of its own, during which the dialog may be closed and deleted.
    if (chooser.browseForFileToOpen() && stillOpen != nullptr)
        selectValidationFile (chooser.getResult());
}

juce::String WindowValidationContent::formatSampleRate (int sampleRate)
{
    const juce::String digits (sampleRate);

    // Up to three characters need no separator: 800 gives "800 Hz". Longer numbers get a single
    // space before the last three digits, so 192000 gives "192 000 Hz".
    if (digits.length() <= 3)
        return digits + " Hz";

    return digits.dropLastCharacters (3) + " " + digits.getLastCharacters (3) + " Hz";
}

juce::String WindowValidationContent::audioFileWildcards()
{
    // A temporary manager is enough, since only the joined pattern string leaves this method. The
    // patterns follow the formats registered in this build.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return formats.getWildcardForAllFormats();
}

} // namespace quarn::widgets
