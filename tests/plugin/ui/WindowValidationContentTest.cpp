/*
 * Runs the validation dialog's content against a real processor, in a modal window that needs no
 * desktop peer. The fixture prepares a stereo processor and listens to its messages; a Dialog then
 * loads the processor's state into the content, clicks its buttons and records how the window
 * ended. The processor outlives the dialogs, so a test can close one, look at what was stored and
 * open another to see what it shows. Clicks, the modal result and action messages arrive through
 * the message loop, which must therefore run before a result is checked.
 */
#include <gtest/gtest.h>
#include <iostream>
#include <sstream>

#include "plugin/OrvaneAudioProcessor.h"
#include "plugin/parameters/OrvaneParameters.h"
#include "support/GeneratedAudioFile.h"
#include "plugin/ui/WindowValidationContent.h"

using namespace orvane;

namespace
{

/** The real processor, remembering the order in which the dialog sets its parameters. */
class RecordingProcessor : public OrvaneAudioProcessor
{
public:
    RecordingProcessor() :
        OrvaneAudioProcessor (OrvaneBuildVariant::stereo()) {}

    // Notes the index, then passes the call on, so the value is really stored and a reopened
    // dialog can read it back. Calls made by a test itself are recorded too.
    void setParameter (int index, float value) override
    {
        setIndices.push_back (index);
        OrvaneAudioProcessor::setParameter (index, value);
    }

    std::vector<int> setIndices;
};

/** Collects the action messages the processor sends to its editor. */
struct MessageLog : public juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override
    {
        if (message.startsWith ("V"))
            messages.add (message);
    }

    juce::StringArray messages;
};

/** Everything written to the debug output (std::cerr) while it exists. */
class DebugOutputCapture
{
public:
    // Swaps the stream buffer of std::cerr and keeps the old one. The members are initialised in
    // declaration order, so captured must stay declared before previous, whose initialiser uses
    // it.
    DebugOutputCapture() :
        previous (std::cerr.rdbuf (captured.rdbuf())) {}
    // The old buffer goes back before captured is destroyed; otherwise std::cerr would write into
    // a dead buffer.
    ~DebugOutputCapture() { std::cerr.rdbuf (previous); }
    juce::String text() const { return captured.str(); }

private:
    std::ostringstream captured;
    std::streambuf* previous;
};

// Dispatches messages for 50 ms, enough for a posted click and the callbacks it leads to.
void runMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

class WindowValidationContentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor.enableAllBuses();
        // The run's lines are written by the time a block returns, so the debug output can be read.
        processor.setValidationWaitsForThreads (true);
        processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        processor.addActionListener (&log);
    }

    void TearDown() override
    {
        // The run is stopped while the processor is still prepared, before its resources are
        // released.
        processor.stopValidation();
        processor.removeActionListener (&log);
        processor.releaseResources();
    }

    /** A content in a modal window without a desktop peer; result is how the window ended. */
    struct Dialog
    {
        explicit Dialog (OrvaneAudioProcessor& p) :
            content (p)
        {
            content.initialiseFromProcessor();
            // The window does not own the content, which is a member here; true makes the window
            // take its size from the content.
            window.setContentNonOwned (&content, true);
            // The callback captures this, so it must have run before the Dialog is gone; the
            // destructor sees to that.
            window.enterModalState (false, juce::ModalCallbackFunction::create ([this] (int r)
                                                                                { result = r; }),
                                    false);
        }

        ~Dialog()
        {
            // A dialog that a button has already closed is skipped. One still open is ended with
            // 0, and the loop then delivers the callback while result still exists.
            if (window.isCurrentlyModal (false))
                window.exitModalState (0);
            runMessages();
            window.clearContentComponent();
        }

        void click (juce::Button& button)
        {
            // triggerClick only posts the click, so nothing has happened until the loop has run.
            button.triggerClick();
            runMessages();
        }

        WindowValidationContent content;
        juce::DialogWindow window{"Validation", juce::Colours::white, true, false};
        // -1 means that the window has not ended; Cancel gives 0 and Validate gives 1.
        int result = -1;
    };

    static constexpr double sampleRate = 44100.0;
    static constexpr int blockSize = 512;
    RecordingProcessor processor;
    MessageLog log;
    GeneratedAudioFile audio{sampleRate, 2, 8192, GeneratedAudioFile::sine (1000.0, sampleRate, 0.5f)};
};

} // namespace

TEST_F (WindowValidationContentTest, OpensWithTheProcessorsChannelsRateAndDefaults)
{
    Dialog dialog (processor);
    auto& content = dialog.content;

    EXPECT_EQ (content.getWidth(), 175);
    EXPECT_EQ (content.getHeight(), 310);
    EXPECT_EQ (content.getHostSampleRateLabel().getText(), "44 100 Hz");
    // Slider values count channels from zero: two channels give a maximum of 1, and value 0 is
    // shown as "1".
    EXPECT_EQ (content.getChannelSlider().getMaximum(), 1.0);
    EXPECT_EQ (content.getChannelSlider().getTextFromValue (content.getChannelSlider().getValue()), "All");
    EXPECT_EQ (content.getFileNameLabel().getText(), "");

    using Box = WindowValidationContent::CheckBox;
    EXPECT_TRUE (content.getCheckBox (Box::averageMeterLevel).getToggleState());
    EXPECT_TRUE (content.getCheckBox (Box::peakMeterLevel).getToggleState());
    for (auto box : {Box::csvFormat, Box::truePeakMeterLevel, Box::maximumPeakLevel, Box::maximumTruePeakLevel,
                     Box::stereoMeterValue, Box::phaseCorrelation, Box::loudness})
        EXPECT_FALSE (content.getCheckBox (box).getToggleState()) << box;

    EXPECT_EQ (content.getCheckBox (Box::peakMeterLevel).getBounds(), juce::Rectangle<int> (5, 85, 180, 20));
    EXPECT_EQ (content.getCheckBox (Box::csvFormat).getBounds(), juce::Rectangle<int> (5, 245, 180, 20));
    EXPECT_EQ (content.getCheckBox (Box::loudness).getButtonText(), "Loudness");
    EXPECT_EQ (content.getCheckBox (Box::maximumTruePeakLevel).getButtonText(), "Max. true peak level");
}

TEST_F (WindowValidationContentTest, ValidateWithoutAFileDoesNothing)
{
    Dialog dialog (processor);
    // Differs from the default, so a choice stored despite the missing file would show up in the
    // checks below.
    dialog.content.getCheckBox (WindowValidationContent::csvFormat).setToggleState (true, juce::dontSendNotification);
    dialog.click (dialog.content.getValidateButton());

    EXPECT_EQ (dialog.result, -1) << "the dialog stays open";
    EXPECT_TRUE (processor.setIndices.empty());
    EXPECT_FALSE (processor.getBoolean (OrvaneParameters::validationOutputFormat));
    EXPECT_FALSE (processor.isValidating());
    EXPECT_TRUE (log.messages.isEmpty());
}

TEST_F (WindowValidationContentTest, ValidateStoresTheChoicesInOrderAndStartsARunThatReports)
{
    using Box = WindowValidationContent::CheckBox;
    // Several choices differ from the defaults, such as the average level switched off, so a
    // reopened dialog that merely showed its defaults would fail.
    const std::map<Box, bool> choices{{Box::csvFormat, false}, {Box::averageMeterLevel, false}, {Box::peakMeterLevel, true}, {Box::truePeakMeterLevel, true}, {Box::maximumPeakLevel, true}, {Box::maximumTruePeakLevel, false}, {Box::stereoMeterValue, true}, {Box::phaseCorrelation, true}};
    {
        Dialog dialog (processor);
        dialog.content.selectValidationFile (audio.getFile());
        dialog.content.getChannelSlider().setValue (1.0, juce::dontSendNotification);
        for (const auto& [box, on] : choices)
            dialog.content.getCheckBox (box).setToggleState (on, juce::dontSendNotification);

        // Capturing starts before the click so that the run's first lines are included.
        DebugOutputCapture output;
        dialog.click (dialog.content.getValidateButton());
        EXPECT_EQ (dialog.result, 1);

        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        // Four blocks of 512 are 2048 samples, less than the file's 8192. The run advances in
        // processBlock, so without these calls it would have nothing to report.
        for (int i = 0; i < 4; ++i)
        {
            block.clear();
            processor.processBlock (block, midi);
        }
        runMessages();
        EXPECT_TRUE (output.text().contains ("[Validation - ")) << output.text();
    }

    // The comparison is exact: a changed order, an extra write or a missing one fails. The chosen
    // file is not in the list because it is not stored through setParameter.
    EXPECT_EQ (processor.setIndices, (std::vector<int>{11, 19, 12, 13, 14, 15, 16, 17, 18, 25}));
    EXPECT_EQ (processor.getRealInteger (OrvaneParameters::validationAudioChannel), 1);
    EXPECT_EQ (processor.getParameterValidationFile(), audio.getFile());
    EXPECT_TRUE (log.messages.contains ("V+"));

    // The dialog opened again shows the last choices.
    Dialog reopened (processor);
    EXPECT_EQ (reopened.content.getFileNameLabel().getText(), "signal.wav");
    EXPECT_EQ (reopened.content.getChannelSlider().getValue(), 1.0);
    for (const auto& [box, on] : choices)
        EXPECT_EQ (reopened.content.getCheckBox (box).getToggleState(), on) << box;
}

TEST_F (WindowValidationContentTest, AFileChosenBeforeCancelIsKeptAndNoParameterChanges)
{
    {
        Dialog dialog (processor);
        // The file reaches the processor as soon as it is selected, whereas the check boxes are
        // stored by Validate. That is why Cancel loses the tick below but not the file.
        dialog.content.selectValidationFile (audio.getFile());
        dialog.content.getCheckBox (WindowValidationContent::csvFormat).setToggleState (true, juce::dontSendNotification);
        dialog.click (dialog.content.getCancelButton());
        EXPECT_EQ (dialog.result, 0);
    }

    EXPECT_TRUE (processor.setIndices.empty());
    EXPECT_FALSE (processor.getBoolean (OrvaneParameters::validationOutputFormat));
    EXPECT_FALSE (processor.isValidating());

    Dialog reopened (processor);
    EXPECT_EQ (reopened.content.getFileNameLabel().getText(), "signal.wav");
}

TEST_F (WindowValidationContentTest, StoredChannelAboveTheChannelCountShowsTheHighestChannel)
{
    processor.releaseResources();
    processor.setPlayConfigDetails (1, 1, sampleRate, blockSize);
    // Index 1 is the second channel, which the mono layout lacks. The assertion after it shows
    // that the parameter really holds 1, so the limit to the highest channel is applied by the
    // dialog.
    processor.setParameter (OrvaneParameters::validationAudioChannel, 1.0f);
    ASSERT_EQ (processor.getRealInteger (OrvaneParameters::validationAudioChannel), 1);

    Dialog dialog (processor);
    auto& slider = dialog.content.getChannelSlider();
    // With one channel the range ends at 0, so the stored 1 is shown as channel "1", which is
    // value 0.
    EXPECT_EQ (slider.getMaximum(), 0.0);
    EXPECT_EQ (slider.getTextFromValue (slider.getValue()), "1");
}
