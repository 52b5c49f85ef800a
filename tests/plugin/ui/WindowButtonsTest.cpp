// The editor's Skin, Validate and About buttons. Without a display no window can open: the buttons
// then turn off again at once and the validation state is restored as when a window closes.
#include <gtest/gtest.h>

#include "plugin/OrvaneAudioProcessor.h"
#include "support/OrvaneAudioProcessorTestAccess.h"
#include "plugin/ui/OrvaneAudioProcessorEditor.h"
#include "support/GeneratedAudioFile.h"

using namespace orvane;
using Access = OrvaneAudioProcessorTestAccess;

namespace
{
using Editor = OrvaneAudioProcessorEditor;

void deliverMessages (int milliseconds = 60)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

/** Counts "V+" and "V-" messages. */
struct ValidationMessages : public juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override
    {
        if (message == "V+" || message == "V-")
            messages.add (message);
    }

    juce::StringArray messages;
};

/** A stereo processor prepared at 44.1 kHz with its editor open. */
struct EditorSetup
{
    EditorSetup()
    {
        processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        processor.setParameterSkinName ("Default");
        processor.addActionListener (&validation);
        editor = std::make_unique<Editor> (processor, 2);
        deliverMessages();
    }

    ~EditorSetup()
    {
        editor.reset();
        deliverMessages();
        processor.removeActionListener (&validation);
        processor.stopValidation();
        processor.releaseResources();
    }

    void click (int button)
    {
        editor->getButton (button).triggerClick();
        deliverMessages();
    }

    bool shownOn (int button) { return editor->getButton (button).getToggleState(); }

    static constexpr double sampleRate = 44100.0;
    static constexpr int blockSize = 512;
    OrvaneAudioProcessor processor{OrvaneBuildVariant::stereo()};
    ValidationMessages validation;
    std::unique_ptr<Editor> editor;
};

} // namespace

TEST (WindowButtons, WithoutADisplayTheButtonsTurnOffAndNothingChanges)
{
    if (hasDisplay())
        GTEST_SKIP() << "a display is available";

    EditorSetup setup;
    for (auto button : {Editor::skinButton, Editor::aboutButton})
    {
        setup.click (button);
        EXPECT_FALSE (setup.shownOn (button)) << button;
    }
    EXPECT_EQ (setup.editor->getSkinName(), "Default");

    // Validate stops a run first; with no window the input is not left silenced.
    GeneratedAudioFile audio (EditorSetup::sampleRate, 2, 44100, GeneratedAudioFile::sine (1000.0, EditorSetup::sampleRate, 0.5f));
    setup.processor.startValidation (audio.getFile(), -1, false, ReportedValues::with ({ReportedValues::averageMeterLevel, ReportedValues::peakMeterLevel}));
    deliverMessages();
    ASSERT_TRUE (setup.processor.isValidating());

    setup.click (Editor::validateButton);
    EXPECT_FALSE (setup.processor.isValidating());
    EXPECT_FALSE (Access::isInputSilenced (setup.processor));
    EXPECT_FALSE (setup.shownOn (Editor::validateButton));
    EXPECT_EQ (setup.validation.messages, juce::StringArray ("V+", "V-"));
}
