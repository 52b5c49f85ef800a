// The plug-in window against a prepared processor and the shipped "Default" skin: buttons mirror the
// parameters and only change when the processor reports the change; the layout rules of the meter
// panel; the readings reaching the widgets.
#include <gtest/gtest.h>

#include "plugin/OrvaneAudioProcessor.h"
#include "support/OrvaneAudioProcessorTestAccess.h"
#include "plugin/ui/OrvaneAudioProcessorEditor.h"
#include "quarn/widgets/MeterSegmentDiscrete.h"

#include <atomic>
#include <map>
#include <memory>

using namespace orvane;
using Access = OrvaneAudioProcessorTestAccess;

namespace
{
using Editor = OrvaneAudioProcessorEditor;

/** Delivers every message queued so far and the ones they cause, and lets the editor take in the
    processor's notices at once rather than at its next timer tick. Each round ends when a marker
    posted behind the queued messages has been handled (the queue is first in, first out), however
    slow the machine. */
void deliverMessages (OrvaneAudioProcessorEditor* editor)
{
    // A handled message or the poll may queue another message behind the marker; the next round
    // picks that one up.
    for (int round = 0; round < 3; ++round)
    {
        // Shared with the callback, so the flag still exists if the deadline passes and the
        // callback runs after this function has returned.
        auto handled = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([handled]
                                         { *handled = true; });
        // Only an upper limit for a stuck queue. Normally the loop ends within a 5 ms slice of the
        // marker being handled.
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        while (!*handled && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        // Null is allowed for tests that have closed their editor; messages are then delivered
        // without a poll.
        if (editor != nullptr)
            editor->pollProcessor();
    }
}

struct Setup
{
    const char* name;
    const OrvaneBuildVariant& variant;
    juce::AudioChannelSet layout;
    // 0 is RMS and 1 is ITU, the values that parameter 1 takes.
    int averageAlgorithm;
};

const Setup stereoRms{"stereo RMS", OrvaneBuildVariant::stereo(), juce::AudioChannelSet::stereo(), 0};
const Setup stereoItu{"stereo ITU", OrvaneBuildVariant::stereo(), juce::AudioChannelSet::stereo(), 1};
const Setup monoRms{"mono RMS", OrvaneBuildVariant::stereo(), juce::AudioChannelSet::mono(), 0};
const Setup surroundRms{"5.1 RMS", OrvaneBuildVariant::surround(), juce::AudioChannelSet::create5point1(), 0};
const Setup surroundItu{"5.1 ITU", OrvaneBuildVariant::surround(), juce::AudioChannelSet::create5point1(), 1};

/** A processor prepared at 48 kHz for a layout and an averaging algorithm, as a host leaves it. */
struct PreparedProcessor
{
    // Sets the layout and the algorithm before prepareToPlay, so that preparation already works
    // with both.
    explicit PreparedProcessor (const Setup& setup) :
        processor (setup.variant)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (setup.layout);
        layout.outputBuses.add (setup.layout);
        // EXPECT, because googletest's fatal assertions cannot be used in a constructor.
        EXPECT_TRUE (processor.setBusesLayout (layout));
        processor.setParameter (1, (float)setup.averageAlgorithm);
        processor.setRateAndBufferSizeDetails (48000.0, 512); // as a host does before preparing
        processor.prepareToPlay (48000.0, 512);
        channels = setup.layout.size();
    }

    // Tests declare their editor after this object, so the editor is gone before the resources are
    // released.
    ~PreparedProcessor() { processor.releaseResources(); }

    /** Processes a second of a sine at the given peak level, louder on the first channel. */
    void play (float peak)
    {
        juce::AudioBuffer<float> block (channels, 512);
        juce::MidiBuffer midi;
        // 94 blocks of 512 are 48128 samples, just over a second.
        for (int n = 0; n < 94; ++n)
        {
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < block.getNumSamples(); ++i)
                    block.setSample (c, i, peak / (float)(c + 1) * std::sin (0.05f * (float)(n * 512 + i)));
            processor.processBlock (block, midi);
        }
    }

    std::unique_ptr<Editor> openEditor()
    {
        // Held by pointer, so that a test can close the window early with reset().
        auto editor = std::make_unique<Editor> (processor, channels);
        return editor;
    }

    OrvaneAudioProcessor processor;
    int channels = 0;
};

/** The skin element a widget is placed by, read from the shipped skin for a meter state. */
juce::Point<int> elementPositionInDefaultSkin (OrvaneAudioProcessor& processor, const juce::String& name,
                                               int channels, int crestFactor, int algorithm, int height)
{
    // A second copy of the skin, loaded independently of the editor, so the expected position
    // comes from the skin file and not from the window under test.
    OrvaneSkin skin;
    const auto file = processor.getParameterTable().skinsDirectory().getChildFile ("Default.skin");
    EXPECT_TRUE (skin.loadSkin (file, channels, crestFactor, algorithm, false, false));
    // Throwaway components that only give buildBackground something to work on.
    juce::ImageComponent background;
    juce::Component editor;
    editor.addChildComponent (background);
    skin.buildBackground (background, editor);
    return skin.elementPosition (skin.findComponentElement (name), height);
}
} // namespace

TEST (OrvaneAudioProcessorEditor, ButtonsMirrorTheParameters)
{
    for (const auto& setup : {stereoRms, stereoItu, monoRms, surroundRms})
    {
        SCOPED_TRACE (setup.name);
        PreparedProcessor prepared (setup);
        auto& processor = prepared.processor;
        // setParameter takes the host's 0 to 1 form, whereas getRealInteger and getCrestFactor
        // give the real value, here 14.
        processor.setParameter (0, 2.0f / 3.0f); // K-14
        // Indices 2, 3, 4, 5 and 9 are expand, peaks, hold, discrete and flip. Mono, dim and mute
        // at 6, 7 and 8 stay off, so the test sees both states.
        processor.setParameter (2, 1.0f);
        processor.setParameter (3, 1.0f);
        processor.setParameter (4, 1.0f);
        processor.setParameter (5, 1.0f);
        processor.setParameter (9, 1.0f);

        // Opened after the parameters are set and checked without a poll, so the constructor
        // itself must bring the buttons up to date.
        auto editor = prepared.openEditor();
        EXPECT_EQ (editor->getCrestFactor(), 14);
        // Of the four scale buttons and of the ITU and RMS pair, exactly one each may be on.
        const std::map<int, bool> expected{{Editor::k20Button, false}, {Editor::k14Button, true}, {Editor::k12Button, false}, {Editor::normalButton, false}, {Editor::ituButton, setup.averageAlgorithm == 1}, {Editor::rmsButton, setup.averageAlgorithm == 0}, {Editor::expandButton, true}, {Editor::peaksButton, true}, {Editor::holdButton, true}, {Editor::discreteButton, true}, {Editor::monoButton, false}, {Editor::dimButton, false}, {Editor::muteButton, false}, {Editor::flipButton, true}};
        for (const auto& [button, on] : expected)
            EXPECT_EQ (editor->getButton (button).getToggleState(), on) << Editor::getButtonElementName (button);
        // The constructor has taken in the current values, so their flags must be down or the
        // first poll would handle them again.
        for (int index = 0; index < 10; ++index)
            EXPECT_FALSE (processor.hasChanged (index)) << "change flag of " << index << " cleared";

        EXPECT_GT (editor->getWidth(), 0) << "sized by the skin's background";
        EXPECT_EQ (editor->getWidth(), editor->getBackground().getWidth());
        // Mono makes sense only for two channels, so it is off for the mono layout as well as for
        // 5.1.
        EXPECT_EQ (editor->getButton (Editor::monoButton).isEnabled(), prepared.channels == 2);
    }
}

TEST (OrvaneAudioProcessorEditor, AClickAsksForTheOppositeAndWaitsForTheProcessor)
{
    PreparedProcessor prepared (stereoRms);
    auto& processor = prepared.processor;
    auto editor = prepared.openEditor();

    const std::pair<int, int> toggles[] = {{Editor::expandButton, 2}, {Editor::peaksButton, 3}, {Editor::holdButton, 4}, {Editor::discreteButton, 5}, {Editor::monoButton, 6}, {Editor::dimButton, 7}, {Editor::muteButton, 8}, {Editor::flipButton, 9}};
    for (const auto& [button, parameter] : toggles)
    {
        SCOPED_TRACE (Editor::getButtonElementName (button).toStdString());
        // On and then off, so each parameter is back at its start before the next button is tried.
        for (const bool on : {true, false})
        {
            // The click changes the parameter at once, but the button follows only when the poll
            // finds the change flag, and that poll clears the flag.
            editor->buttonClicked (&editor->getButton (button));
            EXPECT_EQ (processor.getRealInteger (parameter), on ? 1 : 0);
            EXPECT_EQ (editor->getButton (button).getToggleState(), !on) << "unchanged until the change is polled";
            deliverMessages (editor.get());
            EXPECT_EQ (editor->getButton (button).getToggleState(), on);
            EXPECT_FALSE (processor.hasChanged (parameter));
        }
    }

    // A new stereo processor starts at K-20, so K-20 comes last and every click is a real change.
    const std::pair<int, int> modes[] = {{Editor::k12Button, 12}, {Editor::normalButton, 0}, {Editor::k14Button, 14}, {Editor::k20Button, 20}};
    for (const auto& [button, crestFactor] : modes)
    {
        const int shownBefore = editor->getCrestFactor();
        editor->buttonClicked (&editor->getButton (button));
        EXPECT_EQ (processor.getRealInteger (0), crestFactor);
        // The scale in use must wait for the poll as well, not only the button.
        EXPECT_EQ (editor->getCrestFactor(), shownBefore);
        deliverMessages (editor.get());
        EXPECT_EQ (editor->getCrestFactor(), crestFactor);
        EXPECT_TRUE (editor->getButton (button).getToggleState());
        for (const auto& other : modes)
            if (other.first != button)
            {
                // The buttons exclude each other: choosing one must release the other three.
                EXPECT_FALSE (editor->getButton (other.first).getToggleState());
            }
    }
}

TEST (OrvaneAudioProcessorEditor, ItuOnAStereoInputShowsOneBar)
{
    PreparedProcessor prepared (stereoRms);
    auto editor = prepared.openEditor();
    ASSERT_EQ (editor->getPanel().getNumberOfChannels(), 2);

    editor->buttonClicked (&editor->getButton (Editor::ituButton));
    deliverMessages (editor.get());
    EXPECT_EQ (prepared.processor.getAverageAlgorithm(), 1);
    EXPECT_TRUE (editor->getButton (Editor::ituButton).getToggleState());
    EXPECT_FALSE (editor->getButton (Editor::rmsButton).getToggleState());
    // ITU gives one reading for all channels together, so the panel is rebuilt with a single bar
    // although the input stays stereo.
    ASSERT_EQ (editor->getPanel().getNumberOfChannels(), 1);

    auto* bar = editor->getPanel().getLevelMeter (0);
    ASSERT_NE (bar, nullptr);
    EXPECT_FALSE (bar->getBounds().isEmpty());
    // The skin is asked for two channels with algorithm 1, where the bar uses the element name
    // without a channel suffix.
    EXPECT_EQ (bar->getPosition(),
               elementPositionInDefaultSkin (prepared.processor, "meter_orvane", 2, 20, 1, bar->getHeight()));

    editor->buttonClicked (&editor->getButton (Editor::rmsButton));
    deliverMessages (editor.get());
    EXPECT_EQ (editor->getPanel().getNumberOfChannels(), 2);
}

TEST (OrvaneAudioProcessorEditor, DimAndMuteGreyThePanel)
{
    PreparedProcessor prepared (stereoRms);
    auto editor = prepared.openEditor();
    EXPECT_TRUE (editor->getPanel().isEnabled());

    for (int button : {Editor::dimButton, Editor::muteButton})
    {
        editor->buttonClicked (&editor->getButton (button));
        deliverMessages (editor.get());
        EXPECT_FALSE (editor->getPanel().isEnabled());
        // Fetched again after the messages, because a rebuild deletes the old bars and an earlier
        // pointer would dangle.
        auto* bar = editor->getPanel().getLevelMeter (1);
        ASSERT_NE (bar, nullptr) << "rebuilt";
        // Any segment would do; this shows that the disabled state gets through from the panel to
        // the parts that draw.
        EXPECT_FALSE (bar->getSegment (10)->isEnabled()) << "segments draw the grey overlay";

        // Switched off again, so that the mute round does not find the panel already greyed by
        // dim.
        editor->buttonClicked (&editor->getButton (button));
        deliverMessages (editor.get());
        EXPECT_TRUE (editor->getPanel().isEnabled());
    }
}

TEST (OrvaneAudioProcessorEditor, FlipMonoAndHoldDoNotRebuild)
{
    PreparedProcessor prepared (stereoRms);
    auto editor = prepared.openEditor();
    // A rebuild replaces every bar; a mark on the first one tells whether it is still the same.
    editor->getPanel().getLevelMeter (0)->getProperties().set ("mark", true);
    auto isSameBar = [&editor]
    { return editor->getPanel().getLevelMeter (0)->getProperties().contains ("mark"); };

    for (int button : {Editor::flipButton, Editor::monoButton, Editor::holdButton})
    {
        editor->buttonClicked (&editor->getButton (button));
        deliverMessages (editor.get());
        // Without this check the next one would also pass if the change had never reached the
        // editor.
        ASSERT_TRUE (editor->getButton (button).getToggleState());
        EXPECT_TRUE (isSameBar()) << Editor::getButtonElementName (button);
    }

    editor->buttonClicked (&editor->getButton (Editor::discreteButton));
    deliverMessages (editor.get());
    // The segment type settles it: a continuous bar can get discrete segments only by being built
    // anew.
    EXPECT_NE (dynamic_cast<quarn::widgets::MeterSegmentDiscrete*> (editor->getPanel().getLevelMeter (0)->getSegment (0)),
               nullptr)
        << "Discrete rebuilds";
}

TEST (OrvaneAudioProcessorEditor, SixChannelsHaveNoNeedlesAndNoMono)
{
    for (const auto& setup : {surroundRms, surroundItu})
    {
        SCOPED_TRACE (setup.name);
        PreparedProcessor prepared (setup);
        auto editor = prepared.openEditor();
        // A null parent shows that the needle meter is not part of the window at all, rather than
        // merely hidden.
        EXPECT_EQ (editor->getStereoMeter().getParentComponent(), nullptr);
        EXPECT_EQ (editor->getPhaseCorrelationMeter().getParentComponent(), nullptr);
        EXPECT_FALSE (editor->getButton (Editor::monoButton).isEnabled());

        // ITU sums the six channels into one bar; RMS keeps one for each.
        const int bars = setup.averageAlgorithm == 1 ? 1 : 6;
        ASSERT_EQ (editor->getPanel().getNumberOfChannels(), bars);
        for (int channel = 0; channel < bars; ++channel)
            EXPECT_FALSE (editor->getPanel().getLevelMeter (channel)->getBounds().isEmpty()) << channel;
    }
}

TEST (OrvaneAudioProcessorEditor, NeedlesForStereoAndMono)
{
    // A mono input uses the stereo build variant and keeps the needles, unlike the six-channel
    // layouts.
    for (const auto& setup : {stereoRms, monoRms})
    {
        SCOPED_TRACE (setup.name);
        PreparedProcessor prepared (setup);
        auto editor = prepared.openEditor();
        EXPECT_EQ (editor->getStereoMeter().getParentComponent(), editor.get());
        EXPECT_FALSE (editor->getStereoMeter().getBounds().isEmpty());
        EXPECT_FALSE (editor->getPhaseCorrelationMeter().getBounds().isEmpty());
    }
}

TEST (OrvaneAudioProcessorEditor, OpeningResetsTheReadingsAndUpdatesShowThem)
{
    PreparedProcessor prepared (stereoRms);
    prepared.play (0.5f);
    const float floor = LevelBallistics::getMeterMinimumDecibel();
    // Makes sure there is something to reset; otherwise the checks after opening would pass on
    // readings that never left the floor.
    ASSERT_GT (Access::getLevels (prepared.processor)->getMaximumPeakLevel (0), floor);

    auto editor = prepared.openEditor();
    EXPECT_EQ (Access::getLevels (prepared.processor)->getMaximumPeakLevel (0), floor);
    EXPECT_EQ (Access::getLevels (prepared.processor)->getMaximumPeakLevel (1), floor);

    prepared.play (0.5f);
    deliverMessages (editor.get());
    // -6.02 dBFS on the K-20 scale.
    EXPECT_EQ (editor->getPanel().getMaxPeakLabel (0)->getLabelText(), "+14.0");
    EXPECT_GE (editor->getStereoMeter().getPosition(), 0);
    EXPECT_GE (editor->getPhaseCorrelationMeter().getPosition(), 0);
}

TEST (OrvaneAudioProcessorEditor, MessagesQueuedForAClosedEditorGoNowhere)
{
    PreparedProcessor prepared (stereoRms);
    for (int round = 0; round < 5; ++round)
    {
        auto editor = prepared.openEditor();
        prepared.play (0.25f);
        // The value alternates between 1 and 0, so each round is a real change and not a repeat of
        // the last one.
        prepared.processor.setParameter (2, round % 2 == 0 ? 1.0f : 0.0f);
        // Closed before the queue runs, so whatever was posted while the window was open is
        // delivered after it has gone.
        editor.reset();
        deliverMessages (editor.get());
    }
    // Opening an editor clears the flags, so the one still set comes from the last round's change.
    EXPECT_TRUE (prepared.processor.hasChanged (2)) << "no editor cleared the flag";
}

TEST (OrvaneAudioProcessorEditor, ChangeMessageWithoutAChangeDoesNothing)
{
    PreparedProcessor prepared (stereoRms);
    auto editor = prepared.openEditor();
    prepared.processor.setParameter (2, 1.0f);
    // Takes the flag down but leaves the parameter at 1. The editor goes by the flag, so the
    // button must stay off although the value differs.
    prepared.processor.clearChangeFlag (2);
    deliverMessages (editor.get());
    EXPECT_FALSE (editor->getButton (Editor::expandButton).getToggleState());
}

TEST (OrvaneAudioProcessorEditor, MissingSkinFallsBackToDefault)
{
    PreparedProcessor prepared (stereoRms);
    prepared.processor.setParameterSkinName ("No such skin");
    auto editor = prepared.openEditor();
    EXPECT_EQ (editor->getSkinName(), "Default");
    // The fallback is written back to the processor, so its skin name agrees with what the window
    // shows.
    EXPECT_EQ (prepared.processor.getParameterSkinName(), "Default");
    EXPECT_GT (editor->getWidth(), 0);
}

TEST (OrvaneAudioProcessorEditor, ResetClearsTheReadingsAndReloadsTheSkin)
{
    PreparedProcessor prepared (stereoRms);
    auto editor = prepared.openEditor();
    prepared.play (0.5f);
    editor->getPanel().getLevelMeter (0)->getProperties().set ("mark", true);

    editor->buttonClicked (&editor->getButton (Editor::resetButton));
    // Checked without delivering messages: unlike the parameter buttons, reset acts within the
    // click.
    EXPECT_EQ (Access::getLevels (prepared.processor)->getMaximumPeakLevel (0), LevelBallistics::getMeterMinimumDecibel());
    // The mark was set on the old bar, so its absence proves that the bar was replaced.
    EXPECT_FALSE (editor->getPanel().getLevelMeter (0)->getProperties().contains ("mark"))
        << "the panel is rebuilt from the re-read skin";
}

TEST (OrvaneAudioProcessorEditor, TheProcessorCreatesItForItsMainInput)
{
    // Not prepared yet: no readings exist, so a poll changes nothing, and nothing breaks.
    OrvaneAudioProcessor processor (OrvaneBuildVariant::surround());
    ASSERT_TRUE (processor.hasEditor());
    // createEditor hands ownership to its caller, so the pointer deletes the window before the
    // processor goes.
    std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditor());
    auto* editor = dynamic_cast<Editor*> (created.get());
    ASSERT_NE (editor, nullptr);
    // The readings come into being with prepareToPlay; until then the editor has to cope with a
    // null pointer.
    EXPECT_EQ (Access::getLevels (processor), nullptr);
    EXPECT_EQ (editor->getStereoMeter().getParentComponent(), nullptr) << "5.1 by default";
    editor->pollProcessor();
    // An action message with unknown text has to be ignored.
    editor->actionListenerCallback ("something else");
    EXPECT_EQ (editor->getPanel().getNumberOfChannels(), 1) << "ITU-R BS.1770-1 by default: one bar";
}

TEST (OrvaneAudioProcessorEditor, PeakHoldKeepsTheMarksBeyondTheHoldTime)
{
    PreparedProcessor prepared (stereoRms);
    auto editor = prepared.openEditor();
    // Hold is turned on and polled before the sound, so that the peak falls under the new setting.
    editor->buttonClicked (&editor->getButton (Editor::holdButton));
    deliverMessages (editor.get());
    ASSERT_TRUE (editor->getButton (Editor::holdButton).getToggleState());

    // A peak of -6.02 dBFS, then 12 seconds of silence: past the 10-second hold the mark stays.
    prepared.play (0.5f);
    // Each call lasts 94 * 512 / 48000 = 1.003 s, about 12.03 s in all.
    for (int second = 0; second < 12; ++second)
        prepared.play (0.0f);
    EXPECT_NEAR (Access::getLevels (prepared.processor)->getPeakMeterPeakLevel (0), -6.02f, 0.05f);
    EXPECT_LT (Access::getLevels (prepared.processor)->getPeakMeterLevel (0), -60.0f) << "the bar itself falls";
}

TEST (OrvaneAudioProcessorEditor, ANoticeShowsWhileTheSampleRateIsNotSupported)
{
    PreparedProcessor prepared (stereoRms);
    auto editor = prepared.openEditor();
    EditorNotice* notice = nullptr;
    // Found by type among the window's direct children.
    for (auto* child : editor->getChildren())
        if (auto* found = dynamic_cast<EditorNotice*> (child))
            notice = found;
    ASSERT_NE (notice, nullptr);

    // Unsupported and supported rates alternate, so the notice has to appear, vanish, appear again
    // and vanish again in the same window.
    for (double rate : {32000.0, 48000.0, 384000.0, 44100.0})
    {
        // Released before the rate changes and prepared afterwards, in the order a host follows.
        prepared.processor.releaseResources();
        prepared.processor.setRateAndBufferSizeDetails (rate, 512);
        prepared.processor.prepareToPlay (rate, 512);
        deliverMessages (editor.get());

        // Both limits belong to the supported range; 44100 is tried right at the lower one.
        const bool supported = rate >= 44100.0 && rate <= 192000.0;
        EXPECT_EQ (notice->isVisible(), !supported) << rate;
        EXPECT_EQ (notice->getLines().joinIntoString ("\n").contains (juce::String (rate) + " Hz not supported"), !supported) << rate;
        if (!supported)
        {
            // The band starts in the top left corner and spans the window; its height is left to
            // the notice.
            EXPECT_EQ (notice->getBounds(), juce::Rectangle<int> (0, 0, editor->getWidth(), notice->getHeight())) << rate;
        }
    }
}
