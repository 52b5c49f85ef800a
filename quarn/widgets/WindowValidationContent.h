#pragma once

#include "quarn/widgets/ChannelSlider.h"

namespace quarn::widgets
{

/** The generic part of the validation dialog: the file row with its "..." chooser, the host sample
    rate, the channel selector and the "Validate" and "Cancel" buttons. A plug-in derives from it to
    add its report options and to say what "Validate" and a chosen file do. Lives inside a
    juce::DialogWindow, which owns it. Message thread only. */
class WindowValidationContent : public juce::Component,
                                public juce::Button::Listener
{
public:
    /** Creates the children with empty texts and a channel selector offering "All" only. */
    WindowValidationContent();
    ~WindowValidationContent() override;

    //==============================================================================
    /** Ends the modal state of the enclosing dialog window with 0 (nothing happens outside one). */
    virtual void closeWindow();
    /** Gives a check box black text and tick and a grey tick for the disabled state. */
    virtual void applyToggleButtonColours (juce::Component& checkBox);
    /** Colours and places the children of this class. */
    virtual void layoutComponents();
    /** Sizes the content (in pixels) and fills in the file, the host sample rate (in Hz), the channel
        count and the selected channel (−1 for all, clamped to the channels present). */
    virtual void initialise (int width, int height, int numberOfChannels, int sampleRate,
                             int selectedChannel, const juce::File& validationFile);
    /** Called when the user has confirmed a file in the chooser. */
    virtual void selectValidationFile (const juce::File& file) = 0;

    /** "Cancel" closes the window, "..." opens the file chooser; other buttons are ignored. */
    void buttonClicked (juce::Button* button) override;

    //==============================================================================
    /** The sample rate as shown beside "Host SR: ": 44100 gives "44 100 Hz". */
    static juce::String formatSampleRate (int sampleRate);

    /** The wildcard patterns of every audio format the validation player can read. */
    static juce::String audioFileWildcards();

protected:
    /** Ends the modal state of the enclosing dialog window with the given result. */
    void exitDialog (int result);

    juce::File validationFile;
    juce::Label fileNameLabel;
    juce::Label hostSampleRateCaption;
    juce::Label hostSampleRateLabel;
    juce::TextButton selectFileButton;
    juce::TextButton validateButton;
    juce::TextButton cancelButton;
    juce::Label channelCaption;
    ChannelSlider channelSlider;
    int numberOfChannels = 1;

private:
    void chooseValidationFile();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowValidationContent)
};

} // namespace quarn::widgets
