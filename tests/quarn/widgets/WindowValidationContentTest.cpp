/*
 * Checks the content of a dialog that offers a file, a channel and a start button for a validation
 * run. Each test with a dialog passes size, channel count, sample rate, stored channel and file to
 * initialise, then reads the child components. These are reached through a small subclass that
 * also supplies the file selection override. The cancel test runs the content in a modal window
 * and waits for its result.
 */
#include <gtest/gtest.h>
#include "quarn/widgets/WindowValidationContent.h"

namespace
{

/** The library content with the plug-in's part reduced to remembering the chosen file. */
class ValidationContent : public quarn::widgets::WindowValidationContent
{
public:
    // Only stores the file, so a selection has no effect beyond chosenFile.
    void selectValidationFile (const juce::File& file) override { chosenFile = file; }

    juce::File chosenFile;
    juce::Label& fileName() { return fileNameLabel; }
    juce::Label& sampleRate() { return hostSampleRateLabel; }
    quarn::widgets::ChannelSlider& channel() { return channelSlider; }
    juce::TextButton& cancel() { return cancelButton; }
    juce::TextButton& validate() { return validateButton; }
};

} // namespace

TEST (WindowValidationContent, ShowsTheHostSampleRateWithAThousandsSpace)
{
    using quarn::widgets::WindowValidationContent;
    EXPECT_EQ (WindowValidationContent::formatSampleRate (44100), "44 100 Hz");
    EXPECT_EQ (WindowValidationContent::formatSampleRate (48000), "48 000 Hz");
    EXPECT_EQ (WindowValidationContent::formatSampleRate (192000), "192 000 Hz");
    // Zero has no thousands group, so no space appears.
    EXPECT_EQ (WindowValidationContent::formatSampleRate (0), "0 Hz");

    ValidationContent content;
    content.initialise (175, 290, 2, 192000, -1, {});
    EXPECT_EQ (content.sampleRate().getText(), "192 000 Hz");
}

TEST (WindowValidationContent, ChannelSelectorOffersAllAndEachChannelAndClampsTheStoredOne)
{
    struct Case
    {
        int channels;
        int stored;
        int expectedValue;
        const char* expectedText;
        const char* highestText;
    };

    // Slider values count channels from 0, with -1 for all of them, while the text counts from 1.
    // A stored channel beyond the last is lowered to it: with 2 channels, 5 becomes 1 and reads
    // "2". With 6 channels, 4 is in range, stays 4 and reads "5".
    for (const auto& c : {Case{2, -1, -1, "All", "2"}, Case{2, 1, 1, "2", "2"}, Case{2, 5, 1, "2", "2"},
                          Case{1, 0, 0, "1", "1"}, Case{1, 3, 0, "1", "1"}, Case{6, 4, 4, "5", "6"}})
    {
        SCOPED_TRACE (juce::String (c.channels) + " channels, stored " + juce::String (c.stored));
        ValidationContent content;
        content.initialise (175, 290, c.channels, 44100, c.stored, {});
        auto& slider = content.channel();
        EXPECT_EQ (slider.getMinimum(), -1.0);
        EXPECT_EQ (slider.getMaximum(), c.channels - 1.0);
        EXPECT_EQ (slider.getValue(), c.expectedValue);
        EXPECT_EQ (slider.getTextFromValue (slider.getValue()), c.expectedText);
        EXPECT_EQ (slider.getTextFromValue (slider.getMinimum()), "All");
        EXPECT_EQ (slider.getTextFromValue (slider.getMaximum()), c.highestText);
    }
}

TEST (WindowValidationContent, InitialiseSizesAndFillsTheContent)
{
    // createTempFile only picks an unused name and creates nothing on disk, so there is no file to
    // remove afterwards.
    const auto file = juce::File::createTempFile (".wav");
    ValidationContent content;
    content.initialise (175, 290, 2, 48000, 0, file);

    EXPECT_EQ (content.getWidth(), 175);
    EXPECT_EQ (content.getHeight(), 290);
    EXPECT_EQ (content.fileName().getText(), file.getFileName());
    EXPECT_EQ (content.validate().getButtonText(), "Validate");
    EXPECT_EQ (content.cancel().getButtonText(), "Cancel");

    // The bounds are checked after an explicit layout call, for the size 175 × 290 given above.
    // The validate button ends at 256 + 20 = 276, 14 pixels above the bottom edge.
    content.layoutComponents();
    EXPECT_EQ (content.validate().getBounds(), juce::Rectangle<int> (18, 256, 60, 20));
    EXPECT_EQ (content.channel().getBounds(), juce::Rectangle<int> (70, 55, 70, 20));
}

TEST (WindowValidationContent, CancelEndsTheWindowWithZero)
{
    ValidationContent content;
    content.initialise (175, 290, 2, 44100, -1, {});
    juce::DialogWindow window ("Validation", juce::Colours::white, true, false);
    window.setContentNonOwned (&content, true);
    // Starting at -1 tells a callback that never ran from a cancel, which gives 0.
    int result = -1;
    window.enterModalState (false, juce::ModalCallbackFunction::create ([&result] (int r)
                                                                        { result = r; }),
                            false);

    content.cancel().triggerClick();
    // Both the click and the modal callback are delivered as messages, so the loop has to run
    // before the result is read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (result, 0);
    window.clearContentComponent();
}
