#pragma once

#include "plugin/interface/OrvaneProcessorInterface.h"
#include "plugin/ui/EditorNotice.h"
#include "plugin/ui/LoudnessStrip.h"
#include "plugin/ui/Orvane.h"
#include "plugin/ui/OrvaneSkin.h"
#include "quarn/skin/LookAndFeel_Quarn_V3.h"
#include "quarn/widgets/NeedleMeter.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace orvane
{

/** The plug-in window: a background image, the meter panel, the stereo and phase correlation needles
    and eighteen image buttons, all placed and drawn by the current skin. It changes only in answer to
    the processor's notices, which it polls on a timer (pollRateHz): new readings, parameter changes by
    index and averaging changes; and to the validation runs' "V+"/"V-", which arrive as action
    messages. A click only asks the processor to change a parameter; the change polled back updates
    the display. It knows the processor only through OrvaneProcessorInterface.
    Message thread only. */
class OrvaneAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   public juce::Button::Listener,
                                   public juce::ActionListener,
                                   private juce::Timer
{
public:
    /** The buttons, in the order they are created. */
    enum ButtonIndex
    {
        k20Button,
        k14Button,
        k12Button,
        normalButton,
        ituButton,
        rmsButton,
        expandButton,
        skinButton,
        peaksButton,
        holdButton,
        discreteButton,
        monoButton,
        dimButton,
        muteButton,
        flipButton,
        resetButton,
        validateButton,
        aboutButton,
        numberOfButtons
    };

    /** How often the editor polls the processor's notices, in Hz. */
    static constexpr int pollRateHz = 50;

    /** Builds the window for a processor (owner, seen through processorToUse) whose main input has
        numberOfInputChannels channels (0 without one), mirrors the parameters, resets the readings and
        loads the skin named by the parameters. */
    OrvaneAudioProcessorEditor (juce::AudioProcessor& owner, OrvaneProcessorInterface& processorToUse, int numberOfInputChannels);
    /** The same for a processor that is both (the plug-in's own). */
    template <typename Processor>
    OrvaneAudioProcessorEditor (Processor& processorToUse, int numberOfInputChannels) :
        OrvaneAudioProcessorEditor (processorToUse, processorToUse, numberOfInputChannels)
    {
    }
    /** Stops listening to the processor before anything else is destroyed. */
    ~OrvaneAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void buttonClicked (juce::Button* button) override;
    /** Handles a validation message, "V+" or "V-"; others are ignored. */
    void actionListenerCallback (const juce::String& message) override;
    /** Handles at once what the processor has noted since the last poll (the timer does it too). */
    void pollProcessor();
    /** Loads the named skin and stores its name, as a choice in the Skin window does. */
    void selectSkin (const juce::String& name);

    //==============================================================================
    /** One of the eighteen buttons (a ButtonIndex). */
    juce::ImageButton& getButton (int index) { return buttons[index]; }
    /** The skin element name of a button (a ButtonIndex), e.g. "button_k20". */
    static juce::String getButtonElementName (int index);
    /** The meter panel. */
    Orvane& getPanel() { return panel; }
    /** The stereo meter needle (a child only for up to two channels). */
    quarn::widgets::NeedleMeter& getStereoMeter() { return stereoMeter; }
    /** The phase correlation needle (a child only for up to two channels). */
    quarn::widgets::NeedleMeter& getPhaseCorrelationMeter() { return phaseCorrelationMeter; }
    /** The switch of the loudness strip (skin element "button_loudness"). */
    juce::ImageButton& getLoudnessButton() { return loudnessButton; }
    /** The loudness strip, shown below the meter while "Loudness strip" is on; the window then grows
        by its height. */
    LoudnessStrip& getLoudnessStrip() { return loudnessStrip; }
    /** The band across the top that says when the FFTW library is missing or no skin can be used. */
    EditorNotice& getNotice() { return notice; }
    /** The background image component. */
    juce::ImageComponent& getBackground() { return background; }
    /** The metering mode shown: 0, 12, 14 or 20. */
    int getCrestFactor() const { return crestFactor; }
    /** Name of the skin in use, without extension. */
    const juce::String& getSkinName() const { return skinName; }
    /** True between a "V+" and the first new readings after the processor stopped validating. */
    bool isValidationRunning() const { return validationRunning; }

private:
    void timerCallback() override { pollProcessor(); }
    void showReadings();
    void updateParameter (int index);
    void updateAverageAlgorithm (bool reload);
    void reloadMeters();
    void applySkin();
    /** Shows the loudness options as the parameters hold them; places the strip when it is shown or
        hidden. */
    void updateLoudnessOptions();
    /** Places the strip under the background (or hides it) and sizes the window to hold it. */
    void layoutLoudnessStrip();
    void loadCurrentSkin();
    bool isShownOn (int index) const { return buttons[index].getToggleState(); }
    void showOn (int index, bool on) { buttons[index].setToggleState (on, juce::dontSendNotification); }

    void openSkinWindow();
    void openValidationWindow();
    void openAboutWindow();

    bool needsMeterReload = false;
    bool pollingNotices = false;
    bool validationRunning = false;
    bool validationDialogOpen = false;
    bool initialising = true;
    bool isExpanded = false;
    bool showPeaks = false;
    int crestFactor = 0;
    int numberOfChannels;
    juce::File skinDirectory;
    OrvaneSkin skin;
    juce::String skinName;
    OrvaneProcessorInterface* processorInterface;
    OrvaneNotices::Reader notices;
    MeterReadingsView::Readings readings;
    Orvane panel;
    quarn::widgets::NeedleMeter stereoMeter;
    quarn::widgets::NeedleMeter phaseCorrelationMeter;
    std::unique_ptr<quarn::skin::LookAndFeel_Quarn_V3> lookAndFeel;
    juce::ImageButton buttons[numberOfButtons];
    juce::ImageComponent background;
    juce::ImageButton loudnessButton;
    LoudnessStrip loudnessStrip;
    bool loudnessStripShown = false;
    EditorNotice notice;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvaneAudioProcessorEditor)
};
} // namespace orvane
