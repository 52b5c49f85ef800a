/*
 * Mirrors the processor's parameters and readings into skinned buttons, meters and needles, and
 * turns clicks into parameter requests. A timer poll collects the noted changes, updates the
 * buttons and cached display state, and marks the meters for a rebuild, which then happens at most
 * once per poll, before new readings are shown. Whatever alters the look ends in applySkin, which
 * styles the widgets and sizes the window from the background image. The constructor holds
 * rebuilding back until every parameter has been mirrored. Dialogs report back through callbacks
 * that first check whether the editor still exists.
 */
#include "plugin/ui/OrvaneAudioProcessorEditor.h"

#include "plugin/parameters/OrvaneParameters.h"
#include "plugin/ui/OrvaneAboutChapters.h"
#include "plugin/ui/WindowValidationContent.h"
#include "quarn/dsp/FftwRunner.h"
#include "quarn/widgets/WindowAboutContent.h"
#include "quarn/skin/WindowSkinContent.h"

namespace orvane
{

namespace
{
/** Indices of the host-visible parameters the buttons drive. */
enum ParameterIndex
{
    // These values are passed to the processor as parameter indices, so their order must match its
    // own numbering. The last entry is the count, 10, and bounds the loop that mirrors indices 0
    // to 9 in the constructor.
    meteringModeParameter,
    averagingAlgorithmParameter,
    expandMeterParameter,
    showPeaksParameter,
    peakHoldParameter,
    discreteMeterParameter,
    monoInputParameter,
    dimOutputParameter,
    muteOutputParameter,
    flipChannelsParameter,
    numberOfMirroredParameters
};

/** Size of the About window, in pixels. */
constexpr int aboutWindowWidth = 270;
constexpr int aboutWindowHeight = 540;

/** Side margin of a loudness strip drawn without the skin's face. */
constexpr int loudnessStripMargin = 12;

/** Radio group of the four metering-mode buttons. */
constexpr int meteringModeRadioGroup = 1;

/** The algorithm value of ITU-R BS.1770-1 averaging (0 is plain RMS). */
constexpr int ituAverageAlgorithm = 1;

/** The order in which the skin styles the buttons. */
constexpr OrvaneAudioProcessorEditor::ButtonIndex stylingOrder[] = {
    OrvaneAudioProcessorEditor::k20Button, OrvaneAudioProcessorEditor::k14Button,
    OrvaneAudioProcessorEditor::k12Button, OrvaneAudioProcessorEditor::normalButton,
    OrvaneAudioProcessorEditor::ituButton, OrvaneAudioProcessorEditor::rmsButton,
    OrvaneAudioProcessorEditor::expandButton, OrvaneAudioProcessorEditor::peaksButton,
    OrvaneAudioProcessorEditor::holdButton, OrvaneAudioProcessorEditor::discreteButton,
    OrvaneAudioProcessorEditor::monoButton, OrvaneAudioProcessorEditor::dimButton,
    OrvaneAudioProcessorEditor::muteButton, OrvaneAudioProcessorEditor::flipButton,
    OrvaneAudioProcessorEditor::resetButton, OrvaneAudioProcessorEditor::skinButton,
    OrvaneAudioProcessorEditor::validateButton, OrvaneAudioProcessorEditor::aboutButton};

/** Maps a reading of -1 … +1 onto a needle's travel of 0 … 1 (0 in the middle). */
float toNeedleValue (float value)
{
    // Nothing is clamped here: 0.5 becomes 0.75, and a reading beyond -1 or +1 would leave the
    // range 0 to 1.
    return value * 0.5f + 0.5f;
}
} // namespace

// Children are added first, then the parameters are mirrored, and the skin is loaded last, because
// choosing the skin's layout needs the crest factor, expansion and peak settings that mirroring
// fills in.
OrvaneAudioProcessorEditor::OrvaneAudioProcessorEditor (juce::AudioProcessor& owner,
                                                        OrvaneProcessorInterface& processorToUse,
                                                        int numberOfInputChannels) :
    juce::AudioProcessorEditor (owner),
    numberOfChannels (numberOfInputChannels),
    processorInterface (&processorToUse),
    notices (processorToUse.getNotices()),
    lookAndFeel (std::make_unique<quarn::skin::LookAndFeel_Quarn_V3>())
{
    setLookAndFeel (lookAndFeel.get());
    setOpaque (true);
    processorInterface->getValidationMessages().addActionListener (this);

    // Relies on the four mode buttons being neighbours in ButtonIndex. The shared group lets
    // updateParameter switch one on and have the other three go off.
    for (int i = k20Button; i <= normalButton; ++i)
        buttons[i].setRadioGroupId (meteringModeRadioGroup);

    for (int i = 0; i < numberOfButtons; ++i)
    {
        // Shows the averaging pair without asking for a rebuild, since the skin load at the end of
        // the constructor forces one anyway.
        if (i == expandButton)
            updateAverageAlgorithm (false);
        // Mono input can be switched only with exactly two channels; for other counts the button
        // still shows the parameter but takes no clicks.
        if (i == monoButton)
            buttons[i].setEnabled (numberOfChannels == 2);

        buttons[i].addListener (this);
        addAndMakeVisible (buttons[i]);
    }

    // Index 0 is the back of the z-order. The panel goes behind the buttons, and the background,
    // inserted at 0 after it, goes behind the panel; swapping the two calls would hide the meters.
    addAndMakeVisible (panel, 0);
    background.setOpaque (true);
    addAndMakeVisible (background, 0);
    if (numberOfChannels <= 2)
    {
        addAndMakeVisible (stereoMeter);
        addAndMakeVisible (phaseCorrelationMeter);
    }

    // Runs after the buttons have become children, because a radio group only acts among siblings.
    // Each call also clears the parameter's change flag, so the first poll does not handle it
    // again.
    for (int index = 0; index < numberOfMirroredParameters; ++index)
        updateParameter (index);

    loudnessButton.addListener (this);
    addAndMakeVisible (loudnessButton);
    addChildComponent (loudnessStrip);
    loudnessStrip.onTargetClicked = [this]
    {
        // The next target of the choice, as the switch's normalised value.
        const auto& targets = LoudnessStrip::targetsLufs;
        // Targets are spread evenly over 0 to 1 and the choice wraps round. With three targets,
        // for example, the indices 0, 1 and 2 would be sent as 0, 0.5 and 1, and a click on the
        // last would send 0 again.
        const int count = (int)std::size (targets);
        int current = 0;
        while (current < count && targets[current] != processorInterface->getRealInteger (OrvaneParameters::loudnessTarget))
            ++current;
        processorInterface->changeParameter (OrvaneParameters::loudnessTarget, (float)((current + 1) % count) / (float)(count - 1));
        updateLoudnessOptions();
    };
    loudnessStrip.onUnitClicked = [this]
    {
        // A switch is sent as 0 or 1, so the click sends the opposite of the stored value. The
        // strip is then refreshed directly instead of waiting for the next poll.
        processorInterface->changeParameter (OrvaneParameters::loudnessRelativeToTarget,
                                             processorInterface->getBoolean (OrvaneParameters::loudnessRelativeToTarget) ? 0.0f : 1.0f);
        updateLoudnessOptions();
    };
    loudnessStrip.onTransportClicked = [this]
    {
        processorInterface->changeParameter (OrvaneParameters::followTransport,
                                             processorInterface->getBoolean (OrvaneParameters::followTransport) ? 0.0f : 1.0f);
        updateLoudnessOptions();
    };
    // Set before the skin is applied, so that updateLoudnessOptions sees no change of visibility
    // and the strip is laid out once, by applySkin itself.
    loudnessStripShown = processorInterface->getBoolean (OrvaneParameters::showLoudness);

    skinDirectory = processorInterface->getParameterTable().skinsDirectory();
    addChildComponent (notice);
    notice.checkFftwLibrary (quarn::dsp::FftwRunner::getDefaultLibraryFile());

    // Must come before loadCurrentSkin: applySkin returns at once while this is set, yet
    // reloadMeters would already have cleared its request, leaving the panel without widgets.
    initialising = false;
    skinName = processorInterface->getParameterSkinName();
    loadCurrentSkin();
    // At 50 Hz the processor is polled every 20 ms.
    startTimerHz (pollRateHz);
}

OrvaneAudioProcessorEditor::~OrvaneAudioProcessorEditor()
{
    // First, so that no message still queued can reach this editor while it is being destroyed.
    stopTimer();
    processorInterface->getValidationMessages().removeActionListener (this);

    // The validation window closes with this editor (its handler then finds no editor): the input
    // must not stay silenced behind it.
    if (validationDialogOpen)
        processorInterface->silenceInput (false);

    // The look-and-feel is a member and is destroyed before the Component base class, so the base
    // must let go of it here.
    setLookAndFeel (nullptr);
}

void OrvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The editor declares itself opaque and so has to fill its whole area. When the loudness strip
    // is wider than the background, the space beside the image is covered by nothing else.
    g.fillAll (juce::Colours::black);
}

juce::String OrvaneAudioProcessorEditor::getButtonElementName (int index)
{
    // Listed in ButtonIndex order, not in stylingOrder; a button added to the enum needs its name
    // at the same position. An index out of range gives an empty name.
    static const char* const names[numberOfButtons] = {
        "button_k20", "button_k14", "button_k12", "button_normal", "button_itu", "button_rms",
        "button_expand", "button_skin", "button_peaks", "button_hold", "button_discrete", "button_mono",
        "button_dim", "button_mute", "button_flip", "button_reset", "button_validate", "button_about"};
    return juce::isPositiveAndBelow (index, (int)numberOfButtons) ? names[index] : "";
}

//==============================================================================
void OrvaneAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    // This button is not part of the buttons array, so the search below would not find it.
    if (button == &loudnessButton)
    {
        processorInterface->changeParameter (OrvaneParameters::showLoudness, loudnessStripShown ? 0.0f : 1.0f);
        updateLoudnessOptions();
        return;
    }

    int index = 0;
    while (index < numberOfButtons && &buttons[index] != button)
        ++index;
    if (index == numberOfButtons)
        return;

    // A click asks for the opposite of what the button shows; the parameter change polled back shows the result.
    const float opposite = isShownOn (index) ? 0.0f : 1.0f;

    switch (index)
    {
        case k20Button:
            // The four modes lie evenly on the normalised range, position divided by 3: normal 0,
            // K-12 1/3, K-14 2/3 and K-20 1. updateParameter later reads the same choice back as
            // 0, 12, 14 or 20.
            processorInterface->changeParameter (meteringModeParameter, 1.0f);
            break;
        case k14Button:
            processorInterface->changeParameter (meteringModeParameter, 2.0f / 3.0f);
            break;
        case k12Button:
            processorInterface->changeParameter (meteringModeParameter, 1.0f / 3.0f);
            break;
        case normalButton:
            processorInterface->changeParameter (meteringModeParameter, 0.0f);
            break;
        case ituButton:
            processorInterface->changeParameter (averagingAlgorithmParameter, 1.0f);
            break;
        case rmsButton:
            processorInterface->changeParameter (averagingAlgorithmParameter, 0.0f);
            break;
        case expandButton:
            processorInterface->changeParameter (expandMeterParameter, opposite);
            break;
        case peaksButton:
            processorInterface->changeParameter (showPeaksParameter, opposite);
            break;
        case holdButton:
            processorInterface->changeParameter (peakHoldParameter, opposite);
            break;
        case discreteButton:
            processorInterface->changeParameter (discreteMeterParameter, opposite);
            break;
        case monoButton:
            processorInterface->changeParameter (monoInputParameter, opposite);
            break;
        case dimButton:
            processorInterface->changeParameter (dimOutputParameter, opposite);
            break;
        case muteButton:
            processorInterface->changeParameter (muteOutputParameter, opposite);
            break;
        case flipButton:
            processorInterface->changeParameter (flipChannelsParameter, opposite);
            break;
        case resetButton:
            processorInterface->requestMeterReset();
            // Reads the skin again and rebuilds the meters as well, so the button also picks up an
            // edited skin file.
            loadCurrentSkin();
            break;
        case skinButton:
            openSkinWindow();
            break;
        case validateButton:
            openValidationWindow();
            break;
        case aboutButton:
            openAboutWindow();
            break;
        default:
            break;
    }
}

// The button stays on for as long as the window is open. The callback can run after this editor is
// gone, hence the SafePointer instead of a plain this.
void OrvaneAudioProcessorEditor::openSkinWindow()
{
    showOn (skinButton, true);
    auto* window = quarn::skin::WindowSkinContent::openDialog (this, skinName, skinDirectory);

    // The window may change skinName in place; 1 and 2 both reload (1 picks up edits to the file).
    const auto closed = [editor = juce::Component::SafePointer<OrvaneAudioProcessorEditor> (this)] (int result)
    {
        if (editor == nullptr)
            return;

        editor->showOn (skinButton, false);

        if (result > 0)
            editor->loadCurrentSkin();
    };

    // Without a window no modal callback would ever come, so the same clean-up runs directly with
    // the result 0, which switches the button off and loads nothing.
    if (window == nullptr)
        closed (0);
    else
        juce::ModalComponentManager::getInstance()->attachCallback (window, juce::ModalCallbackFunction::create (closed));
}

// Stops a run already going and silences the input for as long as the window is open. The closing
// callback lifts the silence, and the destructor does so if the editor goes first.
void OrvaneAudioProcessorEditor::openValidationWindow()
{
    showOn (validateButton, true);
    // While this is set, a "V-" leaves the button on, and the destructor knows that it has to lift
    // the silence.
    validationDialogOpen = true;
    processorInterface->stopValidation();
    processorInterface->silenceInput (true);
    auto* window = WindowValidationContent::createDialogWindow (this, processorInterface);

    // A run started from the window keeps the button on until this editor sees the run end.
    const auto closed = [editor = juce::Component::SafePointer<OrvaneAudioProcessorEditor> (this)] (int)
    {
        if (editor == nullptr)
            return;

        editor->processorInterface->silenceInput (false);
        editor->validationDialogOpen = false;
        editor->showOn (validateButton, editor->validationRunning);
    };

    if (window == nullptr)
        closed (0);
    else
        juce::ModalComponentManager::getInstance()->attachCallback (window, juce::ModalCallbackFunction::create (closed));
}

// Builds the chapters afresh on each press. The dialog's result is ignored, since closing it only
// switches the button off.
void OrvaneAudioProcessorEditor::openAboutWindow()
{
    showOn (aboutButton, true);
    auto* window = quarn::widgets::WindowAboutContent::openDialog (this, aboutWindowWidth, aboutWindowHeight,
                                                                   OrvaneAboutChapters::create());

    const auto closed = [editor = juce::Component::SafePointer<OrvaneAudioProcessorEditor> (this)] (int)
    {
        if (editor != nullptr)
            editor->showOn (aboutButton, false);
    };

    if (window == nullptr)
        closed (0);
    else
        juce::ModalComponentManager::getInstance()->attachCallback (window, juce::ModalCallbackFunction::create (closed));
}

//==============================================================================
void OrvaneAudioProcessorEditor::pollProcessor()
{
    // The changes of one poll rebuild the meters once (a host automating every parameter would
    // otherwise rebuild them for each), before the readings are shown on them.
    const auto changes = notices.takeChanges();
    // Makes updateParameter and updateAverageAlgorithm only mark a rebuild instead of doing it;
    // the single reloadMeters call below then serves all of them.
    pollingNotices = true;
    if (changes.averagingChanged)
        updateAverageAlgorithm (true);
    // Both tests must hold: the index was noted since the last poll, and the processor's flag is
    // still up. updateParameter clears that flag, so a change already mirrored is not handled
    // twice.
    for (int index = 0; index < OrvaneNotices::maximumParameters; ++index)
        if (changes.hasParameterChanged (index) && processorInterface->hasChanged (index))
            updateParameter (index);
    pollingNotices = false;
    reloadMeters();

    // Shown only after a possible rebuild, as that deletes the old widgets and would lose values
    // written to them. The end of a validation run is likewise noticed only together with new
    // readings.
    if (changes.readingsPublished)
    {
        showReadings();
        if (validationRunning && !processorInterface->isValidating())
            validationRunning = false;
    }

    // A rate of 0 or less is passed on as valid without asking the processor, so no complaint
    // about the rate appears before there is one.
    const double sampleRate = processorInterface->getPreparedSampleRate();
    if (notice.setSampleRate (sampleRate, sampleRate <= 0.0 || processorInterface->isSampleRateValid()))
        notice.placeInParent();
}

void OrvaneAudioProcessorEditor::showReadings()
{
    // One chunk's readings, whole.
    if (!processorInterface->getMeterReadings().read (readings))
        return;

    panel.updateLevels (readings);
    // A hidden strip is skipped; layoutLoudnessStrip gives it the current readings when it is
    // shown again.
    if (loudnessStripShown)
        loudnessStrip.showReadings (readings.loudness);
    if (numberOfChannels <= 2)
    {
        // The readings run from -1 to +1 and the needles from 0 to 1, so a phase correlation of -1
        // rests at the left end of the scale's values, 0, and a correlation of 0 at 0.5.
        stereoMeter.setValue (toNeedleValue (readings.stereoMeterValue));
        phaseCorrelationMeter.setValue (toNeedleValue (readings.phaseCorrelation));
    }
}

void OrvaneAudioProcessorEditor::actionListenerCallback (const juce::String& message)
{
    if (message == "V+")
    {
        // The message is delivered later than it was sent, so the run may be over by now; marking
        // it as running then would be out of date.
        if (processorInterface->isValidating())
            validationRunning = true;
    }
    else if (message == "V-")
    {
        // With the window open the button belongs to the window, whose closing callback sets it
        // from validationRunning.
        if (!validationDialogOpen)
            showOn (validateButton, false);
    }
}

//==============================================================================
void OrvaneAudioProcessorEditor::updateParameter (int index)
{
    const int value = processorInterface->getRealInteger (index);
    processorInterface->clearChangeFlag (index);
    const bool on = value != 0;

    switch (index)
    {
        case meteringModeParameter:
            // Any value other than 0, 12 or 14 is treated as 20, so crestFactor holds one of the
            // four modes whatever arrives.
            crestFactor = (value == 0 || value == 12 || value == 14) ? value : 20;
            showOn (crestFactor == 0 ? normalButton : crestFactor == 12 ? k12Button
                                                  : crestFactor == 14   ? k14Button
                                                                        : k20Button,
                    true);
            needsMeterReload = true;
            break;
        case averagingAlgorithmParameter:
            // A real change comes back as an averaging change.
            processorInterface->setAverageAlgorithm (value);
            break;
        case expandMeterParameter:
            isExpanded = on;
            showOn (expandButton, on);
            needsMeterReload = true;
            break;
        case showPeaksParameter:
            showPeaks = on;
            showOn (peaksButton, on);
            needsMeterReload = true;
            break;
        case peakHoldParameter:
            // The audio thread applies the hold to the meter state itself.
            showOn (holdButton, on);
            break;
        case discreteMeterParameter:
            showOn (discreteButton, on);
            // The panel takes this setting from the button's state in applySkin, so the button has
            // to be set before the rebuild.
            needsMeterReload = true;
            break;
        case monoInputParameter:
            showOn (monoButton, on);
            break;
        case dimOutputParameter:
            showOn (dimButton, on);
            // Dimming and muting change no widget themselves, but reloadMeters is where the panel
            // gets enabled or disabled from these two buttons.
            needsMeterReload = true;
            break;
        case muteOutputParameter:
            showOn (muteButton, on);
            needsMeterReload = true;
            break;
        case flipChannelsParameter:
            showOn (flipButton, on);
            break;
        // These four touch only the strip and the window's size, so no meter rebuild is marked.
        // While the editor is being built, applySkin does this work at the end.
        case OrvaneParameters::followTransport:
        case OrvaneParameters::showLoudness:
        case OrvaneParameters::loudnessTarget:
        case OrvaneParameters::loudnessRelativeToTarget:
            if (!initialising)
                updateLoudnessOptions();
            break;
        default:
            break;
    }

    // The constructor and pollProcessor do their own single rebuild after handling several
    // parameters, so neither wants one here.
    if (!initialising && !pollingNotices)
        reloadMeters();
}

// Reads the algorithm from the processor, not from the parameter, and sets both buttons
// explicitly, as they share no radio group.
void OrvaneAudioProcessorEditor::updateAverageAlgorithm (bool reload)
{
    const int algorithm = processorInterface->getAverageAlgorithm();
    showOn (ituButton, algorithm == ituAverageAlgorithm);
    showOn (rmsButton, algorithm != ituAverageAlgorithm);
    // This overwrites the mark instead of adding to it: a call with false drops a rebuild already
    // asked for. Both callers therefore run it before they mirror the parameters.
    needsMeterReload = reload;

    processorInterface->requestMeterReset();

    if (!initialising && !pollingNotices)
        reloadMeters();
}

// Does nothing unless a rebuild was marked, so it can be called after every poll. With six
// channels and ITU averaging the panel gets one bar, while the skin is still chosen for six
// channels.
void OrvaneAudioProcessorEditor::reloadMeters()
{
    if (!needsMeterReload)
        return;
    needsMeterReload = false;

    // The ITU-R BS.1770-1 average is one reading for all channels, shown on one bar.
    panel.createChannels (processorInterface->getAverageAlgorithm() == ituAverageAlgorithm ? 1 : numberOfChannels);
    panel.setEnabled (!isShownOn (muteButton) && !isShownOn (dimButton));
    // createChannels has deleted the widgets and only applySkin makes new ones, so the two calls
    // belong together.
    applySkin();
}

// Styles everything from the skin already loaded. The layout groups are chosen first because the
// lookups after them depend on that choice, and the background comes next because the strip and
// the window take their size from it.
void OrvaneAudioProcessorEditor::applySkin()
{
    if (initialising)
        return;

    skin.selectGroups (numberOfChannels, crestFactor, processorInterface->getAverageAlgorithm(), isExpanded, showPeaks);

    // A skin may lack a readable background for this state only: another skin is looked for then.
    if (!skin.buildBackground (background, *this) && skin.hasDocument())
    {
        // Reached only when a skin is loaded but gives no background; with no document at all
        // there is nothing to replace. The name is stored after the load, so the parameters hold
        // skinName as the load left it.
        const bool usable = skin.loadSkinByName (skinDirectory, skinName, numberOfChannels, crestFactor,
                                                 processorInterface->getAverageAlgorithm(), isExpanded, showPeaks);
        processorInterface->setParameterSkinName (skinName);
        // An empty File tells the notice that a skin was found; otherwise it receives the folder
        // that was searched.
        notice.setNoUsableSkin (usable ? juce::File() : skinDirectory);
        skin.buildBackground (background, *this);
    }

    // Each of the eighteen buttons appears once in stylingOrder. A new button must be added there
    // too, or it gets no image or position from the skin.
    for (auto index : stylingOrder)
        skin.styleButton (getButtonElementName (index), buttons[index]);

    // The fixed false is isHorizontal, so this editor does not ask for horizontal meters.
    panel.applySkin (skin, crestFactor, isShownOn (discreteButton), isShownOn (expandButton), false,
                     isShownOn (peaksButton));

    if (numberOfChannels <= 2)
    {
        skin.styleNeedleMeter ("meter_stereo", stereoMeter);
        skin.styleNeedleMeter ("meter_phase_correlation", phaseCorrelationMeter);
    }

    skin.styleButton ("button_loudness", loudnessButton);
    // Uses the background's width, so it must follow buildBackground.
    loudnessStrip.applySkin (skin, background.getWidth(), loudnessStripMargin);
    updateLoudnessOptions();
    // Needed although updateLoudnessOptions can lay out the strip too: that happens only when its
    // visibility changes, while a new skin can change the sizes with the visibility unchanged.
    layoutLoudnessStrip();
    // Comes last, once the window has its final size.
    notice.placeInParent();
}

// Reads all loudness settings from the parameters on every call, so repeating it is harmless: a
// click refreshes at once, and the poll that later reports the same change finds the visibility
// unchanged and returns early.
void OrvaneAudioProcessorEditor::updateLoudnessOptions()
{
    loudnessStrip.setTarget (processorInterface->getRealInteger (OrvaneParameters::loudnessTarget),
                             processorInterface->getBoolean (OrvaneParameters::loudnessRelativeToTarget));
    loudnessStrip.setFollowsTransport (processorInterface->getBoolean (OrvaneParameters::followTransport));
    const bool shown = processorInterface->getBoolean (OrvaneParameters::showLoudness);
    loudnessButton.setToggleState (shown, juce::dontSendNotification);
    if (shown == loudnessStripShown)
        return;
    // Must be set before the layout, which reads it to decide between showing and hiding the
    // strip.
    loudnessStripShown = shown;
    layoutLoudnessStrip();
    notice.placeInParent();
}

void OrvaneAudioProcessorEditor::layoutLoudnessStrip()
{
    const int width = background.getWidth(), height = background.getHeight();
    // Without a background there is no size to go by, so the window and the strip stay as they
    // are.
    if (width <= 0 || height <= 0)
        return;

    loudnessStrip.setVisible (loudnessStripShown);
    if (!loudnessStripShown)
    {
        setSize (width, height);
        return;
    }

    loudnessStrip.setTopLeftPosition (0, height);
    // The strip got no readings while hidden, so it is brought up to date here instead of showing
    // old values until the next ones are published.
    if (processorInterface->getMeterReadings().read (readings))
        loudnessStrip.showReadings (readings.loudness);
    // The wider of the two sets the width and the heights add up: a 300 x 500 background with a
    // 320 x 60 strip would give a window of 320 x 560.
    setSize (juce::jmax (width, loudnessStrip.getWidth()), height + loudnessStrip.getHeight());
}

void OrvaneAudioProcessorEditor::selectSkin (const juce::String& name)
{
    skinName = name;
    loadCurrentSkin();
}

// Loads skinName for the current state and stores the name afterwards, so that the parameters and
// getSkinName agree on the skin in use.
void OrvaneAudioProcessorEditor::loadCurrentSkin()
{
    const bool usable = skin.loadSkinByName (skinDirectory, skinName, numberOfChannels, crestFactor,
                                             processorInterface->getAverageAlgorithm(), isExpanded, showPeaks);
    processorInterface->setParameterSkinName (skinName);
    notice.setNoUsableSkin (usable ? juce::File() : skinDirectory);

    // Forces the rebuild even when no parameter has changed, because the existing widgets were
    // made from the previous skin.
    needsMeterReload = true;
    reloadMeters();
}
} // namespace orvane
