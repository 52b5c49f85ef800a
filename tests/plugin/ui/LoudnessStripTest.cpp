// The loudness strip: its readouts' texts, and in the window of a prepared processor with the shipped
// skins the switch that shows it (the window grows by its height), the target choice and the unit.
#include <gtest/gtest.h>

#include "plugin/OrvaneAudioProcessor.h"
#include "plugin/ui/OrvaneAudioProcessorEditor.h"

#include <cmath>
#include <limits>

using namespace orvane;

namespace
{
// Runs a 1 kHz sine through the processor in whole 512-sample blocks until at least the given time
// at 48 kHz has passed: 4.0 s is 192000 samples or 375 blocks, 0.1 s is 4800 samples and rounds up
// to 10 blocks. The caller must have prepared the processor for that rate and block size.
void play (OrvaneAudioProcessor& processor, double seconds, float amplitude)
{
    const int channels = processor.getTotalNumInputChannels();
    juce::AudioBuffer<float> block (channels, 512);
    juce::MidiBuffer midi;
    // Static, so the sine goes on where the last call stopped and a second call adds no jump at
    // the join.
    static long phase = 0;
    for (long done = 0; done < (long)(seconds * 48000.0); done += 512, phase += 512)
    {
        // One cycle is 48 samples. The block is refilled every round because processBlock also
        // writes its output into it.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 512; ++i)
                block.setSample (c, i, amplitude * (float)std::sin (2.0 * M_PI * 1000.0 * (double)(phase + i) / 48000.0));
        processor.processBlock (block, midi);
    }
}

// Calls mouseUp directly, so no window on the desktop and no message loop are needed. The area is
// in the strip's own coordinates, as getGeometry gives it.
void click (LoudnessStrip& strip, juce::Rectangle<int> area)
{
    const auto at = area.getCentre().toFloat();
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    // Press and release share one position and the event is marked as a single click without
    // dragging.
    const juce::MouseEvent event (source, at, {}, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &strip, &strip, juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false);
    strip.mouseUp (event);
}
} // namespace

TEST (LoudnessStrip, ReadingsShowOneDecimalAndASign)
{
    // 1.25 lies on a half and must round away from zero. The float nearest to -23.05 is slightly
    // smaller in size, about -23.0499992, yet must still read -23.1. -0.04 rounds to zero and must
    // not keep its minus sign.
    const std::pair<float, const char*> cases[] = {
        {-23.04f, "-23.0"},
        {-23.05f, "-23.1"},
        {1.25f, "+1.3"},
        {0.0f, "+0.0"},
        {-0.04f, "+0.0"},
        {-0.06f, "-0.1"},
        {12.0f, "+12.0"},
        {-INFINITY, "-inf"},
        {std::numeric_limits<float>::quiet_NaN(), "--.-"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ (LoudnessStrip::formatReading (value), text) << value;
}

TEST (LoudnessStrip, LoudnessReadsRelativeToTheTargetInLuOnRequest)
{
    LoudnessStrip strip;
    // Eight readings go in and six texts come out; the fifth and sixth values, -10 and -12, appear
    // in none of them.
    strip.showReadings ({-20.0f, -18.5f, -16.0f, 7.25f, -10.0f, -12.0f, -1.0f, 15.0f});
    EXPECT_EQ (strip.getReadoutTexts(), juce::StringArray ({"-20.0", "-18.5", "-16.0", "+7.3", "-1.0", "+15.0"}));
    // The target is subtracted: -20.0 - (-16) = -4.0, -18.5 becomes -2.5, and a reading equal to
    // the target shows +0.0.
    strip.setTarget (-16, true);
    // Momentary, short-term and integrated move by the target; range, true peak and PLR do not.
    EXPECT_EQ (strip.getReadoutTexts(), juce::StringArray ({"-4.0", "-2.5", "+0.0", "+7.3", "-1.0", "+15.0"}));
}

TEST (LoudnessStrip, TheSwitchShowsTheStripBelowTheMeterInEveryLayoutAndSkin)
{
    struct Setup
    {
        const char* name;
        const OrvaneBuildVariant& variant;
        juce::AudioChannelSet layout;
    };
    const Setup setups[] = {{"stereo", OrvaneBuildVariant::stereo(), juce::AudioChannelSet::stereo()},
                            {"5.0", OrvaneBuildVariant::surround(), juce::AudioChannelSet::create5point0()},
                            {"5.1", OrvaneBuildVariant::surround(), juce::AudioChannelSet::create5point1()}};
    for (const auto& setup : setups)
        for (const auto* skinName : {"Default", "Compact"})
        {
            SCOPED_TRACE (juce::String (setup.name) + ", " + skinName);
            OrvaneAudioProcessor processor (setup.variant);
            juce::AudioProcessor::BusesLayout buses;
            buses.inputBuses.add (setup.layout);
            buses.outputBuses.add (setup.layout);
            ASSERT_TRUE (processor.setBusesLayout (buses));
            // prepareToPlay does not store the rate and block size in the juce::AudioProcessor
            // base class, so they are set first, as a host does.
            processor.setRateAndBufferSizeDetails (48000.0, 512);
            processor.prepareToPlay (48000.0, 512);
            // Set before the window opens, so that its constructor loads this skin. The check on
            // the editor's skin name stops the test if another skin was loaded instead.
            processor.setParameterSkinName (skinName);
            OrvaneAudioProcessorEditor editor (processor, setup.layout.size());
            ASSERT_EQ (editor.getSkinName(), skinName);

            // The size without the strip is the reference for the growth below and for the return
            // to it at the end.
            const int width = editor.getWidth(), height = editor.getHeight();
            auto& strip = editor.getLoudnessStrip();
            auto& button = editor.getLoudnessButton();
            EXPECT_FALSE (strip.isVisible());
            ASSERT_FALSE (button.getBounds().isEmpty()) << "the skin places the switch";
            EXPECT_TRUE (editor.getLocalBounds().contains (button.getBounds()));

            // No poll follows: the strip must be showing by the time the click handler returns.
            editor.buttonClicked (&button);
            EXPECT_TRUE (processor.getBoolean (OrvaneParameters::showLoudness));
            EXPECT_TRUE (button.getToggleState());
            ASSERT_TRUE (strip.isVisible());
            // The strip starts at the old bottom edge, so the window grows downwards and nothing
            // above has to move.
            EXPECT_EQ (strip.getBounds(), juce::Rectangle<int> (0, height, width, strip.getGeometry().height));
            EXPECT_EQ (editor.getWidth(), width);
            EXPECT_EQ (editor.getHeight(), height + strip.getHeight());
            // Every part of the strip lies inside it.
            const auto inside = strip.getLocalBounds();
            for (const auto& area : {strip.getGeometry().momentaryBar, strip.getGeometry().shortTermBar, strip.getGeometry().readouts,
                                     strip.getGeometry().target, strip.getGeometry().unit, strip.getGeometry().transport})
                EXPECT_TRUE (!area.isEmpty() && inside.contains (area)) << area.toString();

            // A 1 kHz sine at −20 dBFS on every channel of the layout (5.1's LFE left out).
            play (processor, 4.0, 0.1f);
            editor.pollProcessor();
            const auto texts = strip.getReadoutTexts();
            // BS.1770 adds up channel powers, with weight 1 for the front channels and 1.41 for
            // each surround. Stereo gives 2/2 and stays at -20.0; five channels give 5.82/2 =
            // 2.91, or +4.64 dB, hence about -15.4. The tolerance covers the rounding to one
            // decimal.
            const double channelsLoudness = -20.0 + 10.0 * std::log10 ((setup.layout.size() >= 5 ? 3.0 + 2.0 * 1.41 : 2.0) / 2.0);
            EXPECT_NEAR (texts[1].getDoubleValue(), channelsLoudness, 0.051) << texts[1];

            // Target cycles −23, −24, −16, −14; the unit switches to LU.
            for (const int expected : {-24, -16, -14, -23})
            {
                // The target starts at -23, so four clicks go once round the cycle. Processor and
                // strip must agree after each click without a poll.
                click (strip, strip.getGeometry().target);
                EXPECT_EQ (processor.getRealInteger (OrvaneParameters::loudnessTarget), expected);
                EXPECT_EQ (strip.getTarget(), expected);
            }
            click (strip, strip.getGeometry().unit);
            EXPECT_TRUE (processor.getBoolean (OrvaneParameters::loudnessRelativeToTarget));
            EXPECT_TRUE (strip.isRelative());
            click (strip, strip.getGeometry().transport);
            EXPECT_TRUE (processor.getBoolean (OrvaneParameters::followTransport));
            EXPECT_TRUE (strip.isFollowingTransport());

            editor.buttonClicked (&button);
            EXPECT_FALSE (strip.isVisible());
            EXPECT_EQ (editor.getHeight(), height);
            // The editor is still open here. It is declared after the processor and is therefore
            // destroyed before it.
            processor.releaseResources();
        }
}

TEST (LoudnessStrip, AStateRestoredWithTheStripOnShowsItInAnOpenWindow)
{
    OrvaneAudioProcessor processor (OrvaneBuildVariant::stereo());
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    OrvaneAudioProcessorEditor editor (processor, 2);
    const int height = editor.getHeight();

    OrvaneAudioProcessor other (OrvaneBuildVariant::stereo());
    // Only this second processor has the strip switched on, so the open window can learn of it
    // only through the restored state.
    other.changeParameter (OrvaneParameters::showLoudness, 1.0f);
    juce::MemoryBlock state;
    other.getStateInformation (state);
    processor.setStateInformation (state.getData(), (int)state.getSize());
    play (processor, 0.1, 0.1f);
    // The poll is where the open window is expected to take in the restored setting.
    editor.pollProcessor();
    EXPECT_TRUE (editor.getLoudnessStrip().isVisible());
    EXPECT_GT (editor.getHeight(), height);
    processor.releaseResources();
}
