// The thread that runs processBlock never allocates, locks, waits, writes, reads or opens a file in
// any state the plug-in meets in a session: editor closed and open, host automation of every
// host-visible parameter at every block, a transport that starts, Reset, a skin change, a state
// restored on another thread, an editor opened and closed. Each scenario plays a prepared processor
// on its own audio thread while the message thread does what the scenario names; the audio-thread
// probe counts what the audio thread did. A stress run repeats the message thread's part of all of
// them for several seconds, for the race detector.
#include <gtest/gtest.h>

#include "plugin/OrvaneAudioProcessor.h"
#include "plugin/ui/OrvaneAudioProcessorEditor.h"
#include "support/AudioThreadRunner.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

using namespace orvane;

namespace
{
using Editor = OrvaneAudioProcessorEditor;

/** A host transport the audio thread starts and stops. */
struct StartingPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing.load());
        return info;
    }
    std::atomic<bool> playing{false};
};

/** A processor prepared as a host leaves it, with the play head attached. */
struct Session
{
    Session (const OrvaneBuildVariant& variant, const juce::AudioChannelSet& layout) :
        processor (variant)
    {
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (layout);
        buses.outputBuses.add (layout);
        EXPECT_TRUE (processor.setBusesLayout (buses));
        processor.setPlayHead (&playHead);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        processor.setParameterSkinName ("Default");
    }

    ~Session()
    {
        editor.reset();
        processor.releaseResources();
        processor.setPlayHead (nullptr);
    }

    void openEditor() { editor.reset (dynamic_cast<Editor*> (processor.createEditor())); }

    /** Lets the message thread run and the editor take in what the processor noted. */
    void deliver()
    {
        AudioThreadRunner::deliverMessages (2);
        if (editor != nullptr)
            editor->pollProcessor();
    }

    /** A state of the processor with every host-visible parameter away from its default. */
    juce::MemoryBlock changedState()
    {
        juce::MemoryBlock original, changed;
        processor.getStateInformation (original);
        for (int index = 0; index < OrvaneParameters::hostVisibleCount; ++index)
            processor.setParameter (index, 1.0f - processor.getParameter (index));
        processor.getStateInformation (changed);
        processor.setStateInformation (original.getData(), (int)original.getSize());
        return changed;
    }

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;
    StartingPlayHead playHead;
    OrvaneAudioProcessor processor;
    std::unique_ptr<Editor> editor;
};

/** A prepared processor that keeps the FFT library and its measured plans loaded while the
    scenarios create and delete their own (each would otherwise plan its transforms anew). */
struct FftLibraryKeeper
{
    FftLibraryKeeper() :
        session (OrvaneBuildVariant::surround(), juce::AudioChannelSet::create5point1()) {}
    Session session;
};

/** Host automation: every host-visible parameter through its host parameter object, a new value at
    every block, cycling through the parameter's options. */
void automateEveryParameter (Session& session, int block)
{
    auto& parameters = session.processor.getParameters();
    for (int index = 0; index < parameters.size(); ++index)
        parameters[index]->setValue ((float)((block + index) % 3) / 2.0f);
}

/** Saves and restores two states in turn, count times, on the calling thread. */
void swapStates (Session& session, const juce::MemoryBlock& changed, int count)
{
    juce::MemoryBlock saved;
    session.processor.getStateInformation (saved);
    for (int i = 0; i < count; ++i)
    {
        const auto& state = i % 2 == 0 ? changed : saved;
        session.processor.setStateInformation (state.getData(), (int)state.getSize());
        juce::MemoryBlock now;
        session.processor.getStateInformation (now);
    }
}

void pressReset (Session& session)
{
    session.editor->buttonClicked (&session.editor->getButton (Editor::resetButton));
}

void changeSkin (Session& session, int turn)
{
    session.editor->selectSkin (turn % 2 == 0 ? "Compact" : "Default");
}

struct Scenario
{
    const char* name;
    bool editorOpen;
    /** On the audio thread, before each block. */
    std::function<void (Session&, int block)> onAudioThread;
    /** On the message thread while the audio thread plays, between deliveries of its messages. */
    std::function<void (Session&, int turn)> onMessageThread;
};

constexpr int turns = 4;

const Scenario scenarios[] = {
    {"editor closed", false, {}, {}},
    {"editor open", true, {}, {}},
    {"host automation of every parameter at every block, editor open", true, automateEveryParameter, {}},
    {"host automation of every parameter at every block, editor closed", false, automateEveryParameter, {}},
    {"transport starts and stops", true, [] (Session& s, int block)
     { s.playHead.playing = (block / 8) % 2 == 1; },
     {}},
    {"Reset pressed", true, {}, [] (Session& s, int)
     { pressReset (s); }},
    {"skin changed", true, {}, changeSkin},
    {"loudness strip shown and hidden, \"Follow transport\" on, transport starts and stops", true, [] (Session& s, int block)
     { s.playHead.playing = (block / 8) % 2 == 1; },
     [] (Session& s, int turn)
     {
         s.processor.changeParameter (OrvaneParameters::followTransport, 1.0f);
         s.processor.changeParameter (OrvaneParameters::showLoudness, turn % 2 == 0 ? 1.0f : 0.0f);
     }},
    {"editor opened and closed", false, {}, [] (Session& s, int turn)
     {
         if (turn % 2 == 0)
             s.openEditor();
         else
             s.editor.reset();
     }},
};

struct Layout
{
    const char* name;
    const OrvaneBuildVariant& variant;
    juce::AudioChannelSet layout;
};

const Layout layouts[] = {{"Stereo", OrvaneBuildVariant::stereo(), juce::AudioChannelSet::stereo()},
                          {"Surround51", OrvaneBuildVariant::surround(), juce::AudioChannelSet::create5point1()}};

void PrintTo (const Layout& layout, std::ostream* stream)
{
    *stream << layout.name;
}

class AudioThreadScenarios : public testing::TestWithParam<Layout>
{
};

void expectQuiet (const AudioThreadRunner::Result& result, const juce::String& context)
{
    EXPECT_GE (result.blocks, 64) << context;
    if (AudioThreadProbe::isCounting())
    {
        EXPECT_TRUE (result.activity.isQuiet()) << context << ": " << result.activity;
    }
}
} // namespace

TEST_P (AudioThreadScenarios, TheAudioThreadNeverWaitsInAnySessionState)
{
    // Under ThreadSanitizer nothing is counted; the stress run below covers these states for races.
    if (!AudioThreadProbe::isCounting())
        GTEST_SKIP() << "the probe does not count under ThreadSanitizer";

    const FftLibraryKeeper keeper;
    const auto& layout = GetParam();
    for (const auto& scenario : scenarios)
    {
        const auto context = juce::String (layout.name) + ", " + scenario.name;
        SCOPED_TRACE (context);
        Session session (layout.variant, layout.layout);
        if (scenario.editorOpen)
            session.openEditor();

        AudioThreadRunner::Options options;
        options.blockSize = Session::blockSize;
        if (scenario.onAudioThread)
            options.beforeBlock = [&] (int block)
            { scenario.onAudioThread (session, block); };

        const auto result = AudioThreadRunner::run (session.processor, options, [&]
                                                    {
                for (int turn = 0; turn < turns; ++turn)
                {
                    if (scenario.onMessageThread)
                        scenario.onMessageThread (session, turn);
                    session.deliver();
                } });

        expectQuiet (result, context);
        EXPECT_GT (session.processor.getNotices().getNumberOfReadings(), 0u) << context;
    }
}

TEST_P (AudioThreadScenarios, StateRestoredOnAnotherThreadWhileTheEditorShowsIt)
{
    // A host restoring a project from its own thread while the audio thread plays and the editor
    // follows the changes on the message thread.
    const FftLibraryKeeper keeper;
    const auto& layout = GetParam();
    {
        Session session (layout.variant, layout.layout);
        const auto changed = session.changedState();
        session.openEditor();

        const auto result = AudioThreadRunner::run (session.processor, {}, [&]
                                                    {
            std::atomic<bool> restored{false};
            std::thread host ([&]
                              {
                                  swapStates (session, changed, 40);
                                  restored = true;
                              });
            while (! restored)
                session.deliver();
            host.join();
            session.deliver(); });

        expectQuiet (result, layout.name);
    }
}

INSTANTIATE_TEST_SUITE_P (Layouts, AudioThreadScenarios, testing::ValuesIn (layouts),
                          [] (const testing::TestParamInfo<Layout>& info)
                          { return std::string (info.param.name); });

//==============================================================================
TEST (AudioThreadStress, ProcessingWhileTheMessageThreadChangesEverything)
{
    // Ten seconds for the race detector; the other builds run it shorter (ORVANE_STRESS_SECONDS sets it).
#if defined(__SANITIZE_THREAD__)
    double seconds = 10.0;
#else
    double seconds = 2.0;
#endif
    if (const char* setting = std::getenv ("ORVANE_STRESS_SECONDS"))
        seconds = juce::jlimit (0.1, 10.0, std::atof (setting));

    const FftLibraryKeeper keeper;
    Session session (OrvaneBuildVariant::stereo(), juce::AudioChannelSet::stereo());
    const auto changed = session.changedState();
    AudioThreadRunner::Options options;
    options.beforeBlock = [&] (int block)
    {
        session.playHead.playing = (block / 64) % 2 == 1;
        if (block % 16 == 0)
            automateEveryParameter (session, block / 16);
    };

    int rounds = 0;
    const auto result = AudioThreadRunner::run (session.processor, options, [&]
                                                {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
        for (; std::chrono::steady_clock::now() < end; ++rounds)
        {
            swapStates (session, changed, 2);
            session.openEditor();
            session.deliver();
            pressReset (session);
            changeSkin (session, rounds);
            session.deliver();
            session.editor.reset();
        } });

    EXPECT_GT (rounds, 0);
    expectQuiet (result, "stress");
}
