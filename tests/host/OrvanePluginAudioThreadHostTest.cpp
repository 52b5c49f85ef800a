// The bundles' audio callbacks (LV2's run(), VST3's process()) never allocate, lock, wait, write,
// read or open a file: each built bundle loaded through JUCE's LV2 or VST3 hosting and played on an
// audio thread of its own under the audio-thread probe, while the message thread opens and closes the plug-in's X11 UI, the audio thread
// automates every parameter through the host, states are restored and a validation run of a file is
// started from the UI's windows. The probe counts every allocation on the thread, and the locks, waits
// and system calls of everything but this executable's own code: what the host (JUCE's LV2 hosting,
// compiled in here) does around run() is the host's, such as the listener lock it takes when the
// plug-in reports a parameter's new value. The plug-in calls no host function in run() (its URIDs are
// mapped when it is created); in process() it reads the host's parameter changes and writes its
// output parameters through the host's interfaces, whose code is the host's too. The UI's scenarios
// need an X display (xvfb-run); without one they are skipped.
#include <gtest/gtest.h>
#include "DebugOutputCapture.h"
#include "HostedLv2Plugin.h"
#include "ShippedSkin.h"
#include "X11TestDriver.h"
#include "support/AudioThreadRunner.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <unistd.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// The validation window's content size and the bounds of its "Validate" button inside it, as the
// plug-in lays them out.
const juce::Point<int> validationContentSize (175, 290);
const juce::Rectangle<int> validateButtonInContent (18, 256, 60, 20);

enum class Format
{
    lv2,
    vst3
};

struct Lv2Case
{
    OrvaneBuild build;
    const char* name;
    Format format = Format::lv2;
};

void PrintTo (const Lv2Case& c, std::ostream* stream)
{
    *stream << c.name;
}

/** A prepared instance in either format, its ten parameters (the host's bypass apart) and its
    editor when open. */
struct Lv2Session
{
    explicit Lv2Session (OrvaneBuild buildToLoad, Format format = Format::lv2) :
        build (buildToLoad)
    {
        juce::String error;
        if (format == Format::lv2)
        {
            plugin = HostedLv2Plugin::load (build, error, sampleRate, blockSize);
            if (plugin != nullptr)
                plugin->prepare (sampleRate, blockSize);
            instance = plugin != nullptr ? &plugin->getInstance() : nullptr;
        }
        else
        {
            vst3Plugin = HostedPlugin::load (build, error, sampleRate, blockSize);
            if (vst3Plugin != nullptr)
                vst3Plugin->prepare (sampleRate, blockSize);
            instance = vst3Plugin != nullptr ? &vst3Plugin->getInstance() : nullptr;
        }
        EXPECT_NE (instance, nullptr) << error;
        if (instance == nullptr)
            return;
        auto* bypass = instance->getBypassParameter();
        for (auto* parameter : instance->getParameters())
            if (parameter != bypass)
                parameters.add (parameter);
    }

    ~Lv2Session()
    {
        closeEditor();
        plugin.reset();
        vst3Plugin.reset();
    }

    bool isLoaded() const { return instance != nullptr && parameters.size() == 10; }

    juce::AudioPluginInstance& getInstance() { return *instance; }

    void openEditor()
    {
        X11TestDriver::ignoreXErrors();
        editor.reset (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        X11TestDriver::ignoreXErrors();
        // The UI's window is embedded and sized by X events the host's window answers later.
        EXPECT_TRUE (X11TestDriver::deliverMessagesUntil ([this]
                                                          { return editor->getWidth() > 100 && editor->getHeight() > 100; },
                                                          20000));
    }

    void closeEditor()
    {
        // The framework's embedding window answers its X events with calls it posts to itself,
        // which must not outlive it: they are delivered first.
        if (editor == nullptr)
            return;
        AudioThreadRunner::deliverMessages (50);
        editor.reset();
        AudioThreadRunner::deliverMessages (20);
    }

    juce::MemoryBlock saveState() const
    {
        juce::MemoryBlock state;
        instance->getStateInformation (state);
        return state;
    }

    void restoreState (const juce::MemoryBlock& state)
    {
        instance->setStateInformation (state.getData(), (int)state.getSize());
    }

    OrvaneBuild build;
    std::unique_ptr<HostedLv2Plugin> plugin;
    std::unique_ptr<HostedPlugin> vst3Plugin;
    juce::AudioPluginInstance* instance = nullptr;
    juce::Array<juce::AudioProcessorParameter*> parameters;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    /** Two states a scenario restores in turn. */
    juce::MemoryBlock states[2];
};

/** Host automation (LV2's control ports, VST3's parameter changes): every parameter a new value at every block. */
void automateEveryParameter (Lv2Session& session, int block)
{
    for (int index = 0; index < session.parameters.size(); ++index)
        session.parameters[index]->setValue ((float)((block + index) % 3) / 2.0f);
}

struct Scenario
{
    const char* name;
    bool needsDisplay;
    bool editorOpen;
    /** On the audio thread, before each block. */
    std::function<void (Lv2Session&, int block)> onAudioThread;
    /** On the message thread while the audio thread plays, between deliveries of its messages. */
    std::function<void (Lv2Session&, int turn)> onMessageThread;
};

const Scenario scenarios[] = {
    {"editor closed", false, false, {}, {}},
    {"host automation of every parameter at every block, editor closed", false, false, automateEveryParameter, {}},
    {"states restored", false, false, {}, [] (Lv2Session& s, int turn)
     {
         if (turn == 0)
         {
             s.states[0] = s.saveState();
             for (auto* parameter : s.parameters)
                 parameter->setValueNotifyingHost (1.0f - parameter->getValue());
             s.states[1] = s.saveState();
         }
         s.restoreState (s.states[turn % 2]);
     }},
    {"editor open", true, true, {}, {}},
    {"host automation of every parameter at every block, editor open", true, true, automateEveryParameter, {}},
    {"editor opened and closed", true, false, {}, [] (Lv2Session& s, int turn)
     {
         if (turn % 2 == 0)
             s.openEditor();
         else
             s.closeEditor();
     }},
};

constexpr int turns = 4;

void expectQuiet (const AudioThreadRunner::Result& result, const juce::String& context)
{
    EXPECT_GE (result.blocks, 64) << context;
    EXPECT_TRUE (result.activity.isQuiet()) << context << ": " << result.activity;
}

/** A file of count channels of a 1 kHz sine at -6 dBFS, 48 kHz, 24 bit. */
bool writeSine (const juce::File& file, int channels, double seconds)
{
    juce::AudioBuffer<float> audio (channels, (int)(seconds * sampleRate));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (c, i, 0.5f * (float)std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / sampleRate));
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, (unsigned)channels, 24, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

// The bounds of this executable's code (the GNU linker's symbols).
extern "C" char __executable_start;
extern "C" char etext;

class OrvanePluginAudioThread : public ::testing::TestWithParam<Lv2Case>
{
protected:
    void SetUp() override
    {
        if (!AudioThreadProbe::isCounting())
            GTEST_SKIP() << "the probe does not count in this build";
        AudioThreadProbe::ignoreCallsFrom (&__executable_start, &etext);
    }

    void TearDown() override { AudioThreadProbe::ignoreCallsFrom (nullptr, nullptr); }

    void expectQuietInEverySessionState();
};

class OrvanePluginLv2AudioThread : public OrvanePluginAudioThread
{
};

class OrvanePluginVst3AudioThread : public OrvanePluginAudioThread
{
};

void OrvanePluginAudioThread::expectQuietInEverySessionState()
{
    const X11TestDriver screen;
    for (const auto& scenario : scenarios)
    {
        SCOPED_TRACE (scenario.name);
        if (scenario.needsDisplay && !screen.isOpen())
        {
            std::cout << "no X display: skipped \"" << scenario.name << "\"\n";
            continue;
        }
        Lv2Session session (GetParam().build, GetParam().format);
        ASSERT_TRUE (session.isLoaded());
        if (scenario.editorOpen)
            session.openEditor();

        AudioThreadRunner::Options options;
        options.blockSize = blockSize;
        // JUCE's VST3 hosting grows its lists of each bus's channels on its first process calls.
        if (GetParam().format == Format::vst3)
            options.uncountedFirstBlocks = 2;
        if (scenario.onAudioThread)
            options.beforeBlock = [&] (int block)
            { scenario.onAudioThread (session, block); };

        const auto result = AudioThreadRunner::run (session.getInstance(), options, [&]
                                                    {
            for (int turn = 0; turn < turns; ++turn)
            {
                if (scenario.onMessageThread)
                    scenario.onMessageThread (session, turn);
                AudioThreadRunner::deliverMessages (20);
            } });
        expectQuiet (result, scenario.name);
    }
}
} // namespace

TEST_P (OrvanePluginLv2AudioThread, RunNeverWaitsInAnySessionState)
{
    expectQuietInEverySessionState();
}

TEST_P (OrvanePluginVst3AudioThread, ProcessNeverWaitsInAnySessionState)
{
    expectQuietInEverySessionState();
}

TEST_P (OrvanePluginLv2AudioThread, RunNeverWaitsDuringAValidationRunStartedFromTheUi)
{
    const X11TestDriver screen;
    if (!screen.isOpen())
        GTEST_SKIP() << "no X display (run through xvfb-run)";

    const auto build = GetParam().build;
    const int channels = build == OrvaneBuild::stereo ? 2 : 6;
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("orvane-lv2-validation-" + juce::String ((int)::getpid()), ".wav", false);
    ASSERT_TRUE (writeSine (file, channels, 4.0));

    Lv2Session session (build);
    ASSERT_TRUE (session.isLoaded());

    // The session's state names the file, all channels and every value, in K-20 with RMS.
    const auto hostState = session.saveState();
    auto settings = HostedLv2Plugin::settingsIn (hostState);
    ASSERT_NE (settings, nullptr);
    const std::pair<const char*, juce::var> values[] = {
        {"metering_mode", 20}, {"averaging_algorithm", 0}, {"validation_file", file.getFullPathName()}, {"validation_audio_channel", -1}, {"validate_average_meter_level", 1}, {"validate_peak_meter_level", 1}, {"validate_maximum_peak_level", 1}, {"validate_true_peak_meter_level", 1}, {"validate_maximum_true_peak_level", 1}, {"validate_stereo_meter_value", 1}, {"validate_phase_correlation", 1}, {"validation_output_format", 0}, {"skin", "Default"}};
    for (const auto& [tag, value] : values)
    {
        auto* element = settings->getChildByName (tag);
        ASSERT_NE (element, nullptr) << tag;
        element->setAttribute ("value", value.toString());
    }
    const auto state = HostedLv2Plugin::stateWithSettings (hostState, *settings);
    ASSERT_GT (state.getSize(), 0u);
    session.restoreState (state);

    const juce::String group = build == OrvaneBuild::stereo ? "stereo_rms" : "surround_rms";
    const ShippedSkin skin (build, group + "_k20", group);
    ASSERT_NE (skin.document, nullptr) << skin.file.getFullPathName();
    const auto validateButton = skin.bounds ("button_validate", "image_off");
    ASSERT_FALSE (validateButton.isEmpty());

    DebugOutputCapture debugOutput;
    session.openEditor();
    ASSERT_NE (session.editor, nullptr);

    juce::String failedStep;
    const auto result = AudioThreadRunner::run (session.plugin->getInstance(), {}, [&]
                                                {
        auto& editor = *session.editor;
        const auto onScreen = [&] { return validateButton + editor.getScreenBounds().getPosition(); };
        // The UI is drawn once its Validate button shows a picture of many pixels that are not black.
        // The embedded UI's window may have missed the size its host's window gave it; a host
        // resizing its editor, as a user dragging the window would, sizes it anew.
        int polls = 0;
        if (! X11TestDriver::deliverMessagesUntil ([&] {
                if (++polls % 20 == 0)
                {
                    const auto size = editor.getBounds();
                    editor.setSize (size.getWidth() + 1, size.getHeight());
                    editor.setSize (size.getWidth(), size.getHeight());
                }
                const auto picture = screen.capture (onScreen());
                int lit = 0;
                for (int y = 0; y < picture.getHeight(); ++y)
                    for (int x = 0; x < picture.getWidth(); ++x)
                        lit += picture.getPixelAt (x, y).getBrightness() > 0.2f ? 1 : 0;
                return lit > picture.getWidth() * picture.getHeight() / 10; }, 30000))
        {
            failedStep = "the UI shows its Validate button";
            return;
        }
        screen.click (onScreen().getCentre());
        const auto window = screen.waitForSettledWindow ("Validation", 30000);
        if (window.isEmpty())
        {
            failedStep = "the UI's Validate opens the validation window";
            return;
        }
        const auto dialogButton = X11TestDriver::contentOriginOf (window, validationContentSize) + validateButtonInContent.getCentre();
        if (! screen.clickInWindow ("Validation", dialogButton, 30000) || ! screen.waitForWindowToClose ("Validation", 30000))
        {
            failedStep = "the window's Validate starts the run and closes the window";
            return;
        }
        // The file plays for its length; the blocks keep coming meanwhile.
        AudioThreadRunner::deliverMessages (5000); });

    file.deleteFile();
    EXPECT_TRUE (failedStep.isEmpty()) << failedStep;
    EXPECT_TRUE (debugOutput.getText().contains ("] Starting validation ...")) << debugOutput.getText();
    expectQuiet (result, "validation run");
}

INSTANTIATE_TEST_SUITE_P (Builds, OrvanePluginLv2AudioThread,
                          ::testing::Values (Lv2Case{OrvaneBuild::stereo, "Stereo"}, Lv2Case{OrvaneBuild::surround, "Surround"}),
                          [] (const ::testing::TestParamInfo<Lv2Case>& info)
                          { return std::string (info.param.name); });
INSTANTIATE_TEST_SUITE_P (Builds, OrvanePluginVst3AudioThread,
                          ::testing::Values (Lv2Case{OrvaneBuild::stereo, "Stereo", Format::vst3}, Lv2Case{OrvaneBuild::surround, "Surround", Format::vst3}),
                          [] (const ::testing::TestParamInfo<Lv2Case>& info)
                          { return std::string (info.param.name); });
