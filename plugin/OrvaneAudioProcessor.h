#pragma once

#include "plugin/engine/ChunkAnalyser.h"
#include "plugin/engine/LevelBallistics.h"
#include "plugin/engine/OutputStage.h"
#include "plugin/interface/OrvaneBuildVariant.h"
#include "plugin/interface/OrvaneNotices.h"
#include "plugin/validation/ValidationControl.h"
#include "plugin/parameters/OrvaneParameterForwarder.h"
#include "quarn/audio/RingBuffer.h"
#include "quarn/dsp/RealtimeLoudnessMeter.h"

#include <atomic>
#include <memory>

namespace orvane
{

/** The plug-in instance: passes the audio on delayed by 1024 samples and measures every chunk of
    1024 samples on its way through.

    Threads: the host's audio thread runs processBlock and, inside it, processBufferChunk; the host's
    configuring threads run prepareToPlay, releaseResources and reset, never while a block is being
    processed; the message thread runs the editor. The audio thread is the only writer of the meter
    state and tells the editor of new readings and changes through the notices, which the editor
    polls; only the message thread's own validation changes are sent as action messages ("V+", "V-").
    Nothing reachable from processBlock allocates, locks or makes a system call. */
class OrvaneAudioProcessor : public OrvaneParameterForwarder,
                             public juce::ActionBroadcaster,
                             public virtual quarn::audio::RingBufferProcessor<float>
{
public:
    /** Creates the processor of this build (the plug-in's creation function), with its chunk work
        spread (setSpreadsChunkWork). */
    OrvaneAudioProcessor();
    /** Creates the processor of the given build variant (tools and tests), measuring every chunk on
        the block that completes it. */
    explicit OrvaneAudioProcessor (const OrvaneBuildVariant& variant);
    ~OrvaneAudioProcessor() override;

    //==============================================================================
    /** The plug-in name of the build, e.g. "Orvane (Stereo)". */
    const juce::String getName() const override { return variant.pluginName; }

    /** Builds the ring buffer and the measuring objects for the main input's channel count. At a rate
        outside 44100 ... 192000 Hz it logs a warning and builds only a ring buffer that delays the
        audio without measuring it; the measuring objects of an earlier prepare stay. Configuring thread. */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    /** Deletes the ring buffer and the measuring objects. Configuring thread. */
    void releaseResources() override;
    /** Forgets the delayed audio and the meters' filter state; the readings stay. Configuring thread. */
    void reset() override;

    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    /** Measures the block and replaces it by the audio of 1024 samples earlier. At an unsupported
        sample rate the block is only delayed, as in processBlockBypassed. Audio thread. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    /** The host's bypass: replaces the block by the input of 1024 samples earlier, the reported latency,
        so that a bypassed instance stays aligned with the rest of the host's mix. No option (mono, flip,
        dim, mute) and no validation run acts on it; the meter goes on measuring the input. Audio thread. */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;

    /** Takes one chunk of 1024 samples to measure: first publishes the chunk before if its work is not
        done yet; then measures this one at once and publishes it (noting new readings), or, with the work spread,
        keeps a copy whose steps the following blocks run. Always returns false. Audio thread. */
    bool processBufferChunk (juce::AudioBuffer<float>& chunk) noexcept override;

    /** Whether the chunk work is spread, from the next prepare on: this instance's chunks end at a
        phase of its own (instances created one after another get phases far apart), and each
        chunk's measuring steps run on the blocks that follow it, in proportion to the samples they
        bring, its readings published once all have run, at the latest when the next chunk is
        complete. Many instances in one host callback then share their work out over the callbacks
        instead of all measuring on the same one. The delay stays 1024 samples and the readings stay
        the same; they appear up to one chunk later. A validation run measures its chunks at once,
        and a run without a host (setValidationWaitsForThreads) also keeps phase 0, so that reports
        do not depend on it. Configuring thread. */
    void setSpreadsChunkWork (bool spreads) noexcept { spreadsChunkWork = spreads; }
    /** Whether the chunk work is spread (see setSpreadsChunkWork). */
    bool isSpreadingChunkWork() const noexcept { return spreadsChunkWork; }
    /** This instance's chunk phase in samples (0 ... 1023) when its work is spread. */
    int getChunkPhase() const noexcept { return chunkPhase; }
    /** Sets the chunk phase (modulo 1024) in place of the instance's own, from the next prepare or
        reset on (tools and tests). Configuring thread. */
    void setChunkPhase (int phase) noexcept { chunkPhase = ((phase % bufferSize) + bufferSize) % bufferSize; }
    /** The phase of the instance created as the index-th: index bit-reversed within 0 ... 1023, so
        that any first n instances lie about 1024 / n samples apart (0, 512, 256, 768, 128 ...). */
    static int chunkPhaseForInstance (unsigned index) noexcept;

    //==============================================================================
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    //==============================================================================
    // The host-visible parameters (indices 0 to 9) are read and set by index through
    // OrvaneParameterForwarder; the host reaches them through one framework parameter object per
    // index (OrvaneHostParameter), which forwards there.

    /** Stores the settings element "ORVANE_SETTINGS" of all 26 parameters. Configuring thread. */
    void getStateInformation (juce::MemoryBlock& destData) override;
    /** Restores settings stored by getStateInformation and tells the host and the editor about every
        host-visible value that changed. Data that is not such settings changes nothing. Configuring
        thread. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    // The editor's, skin's and validation dialog's access to the parameters (message thread).

    /** Sets a parameter as a user gesture that the host records; "Mono input" follows the input's
        channel count (always on for one channel, always off for more than two). */
    void changeParameter (int index, float value) override;
    /** The averaging algorithm in effect: 0 RMS, 1 ITU-R BS.1770-1. */
    int getAverageAlgorithm() const noexcept override { return averageAlgorithm.load (std::memory_order_relaxed); }
    /** Puts an averaging algorithm into effect without changing the parameter; notes an averaging
        change when the meters exist. */
    void setAverageAlgorithm (int algorithm) override;
    /** Channels of the main input. */
    int getNumberOfInputChannels() const override { return getMainBusNumInputChannels(); }
    /** The sample rate the host set, in Hz. */
    double getPreparedSampleRate() const override { return getSampleRate(); }
    /** Whether the last prepare had a supported sample rate. Any thread. */
    bool isSampleRateValid() const noexcept override { return sampleRateIsValid.load (std::memory_order_relaxed); }

    /** Input equals output, with a main bus of a layout the build accepts. */
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    // Validation runs: a file plays through the meter in place of the host's input and the player
    // reports the chosen readings. Message thread.

    /** Starts a run of the file, replacing any earlier one; selectedChannel is zero-based or -1 for
        all. Sends "V+"; a file of another sample rate than the host's ends the run at once ("V-" and
        the "Validation error" box). Refused, with a log line, while the processor is not prepared. */
    void startValidation (const juce::File& file, int selectedChannel, bool reportCsv, const ReportedValues::Flags& values) override;
    /** Ends any run, resets the meter state and sends "V-". */
    void stopValidation() override;
    /** Whether a run is going on; ends a run whose file and tail have played. */
    bool isValidating() override;
    /** Clears every input block before it is measured while on (the validation dialog is open). */
    void silenceInput (bool on) noexcept override { validation.silenceInput (on); }
    /** This processor: "V+" and "V-" go to its action listeners. */
    juce::ActionBroadcaster& getValidationMessages() noexcept override { return *this; }

    /** Where the validation player writes its lines (default: the debug output). Message thread,
        before startValidation. */
    void setValidationLineSink (ValidationPlayer::LineSink sink) { validation.setLineSink (std::move (sink)); }
    /** Whether the "Validation error" box may be shown (it is always logged; without a display it
        is only logged). */
    void setValidationErrorBoxAllowed (bool allowed) noexcept { validation.setErrorBoxAllowed (allowed); }
    /** Whether later runs wait for their file reader and report writer, so that nothing is dropped
        however fast the blocks come (a run without a host, such as orvane-validate's). In a host
        (the default) the audio thread never waits. Message thread, before startValidation. */
    void setValidationWaitsForThreads (bool waits) noexcept { validation.setWaitsForThreads (waits); }

    /** The report line of the warning about non-finite input samples (NaN or infinity), given once
        on the message thread after the audio thread has met them: into the validation report while a
        run is going, else to the debug output. */
    static constexpr const char* nonFiniteInputWarning =
        "WARNING: non-finite samples (NaN or infinity) in the input: counted as overflows, measured as silence";

    //==============================================================================
    // Readings

    /** The read-only view of the meter state that the editor reads (empty before the first prepare
        with a supported rate and after a release). Any thread. */
    MeterReadingsView getMeterReadings() const noexcept override { return MeterReadingsView (getLevels()); }
    /** Asks the audio thread to restart the readings at its next chunk; readers see them restarted at
        once. The loudness integration restarts at that chunk too. Any thread. */
    void requestMeterReset() noexcept override;
    /** The notices of new readings, averaging changes and parameter changes. */
    const OrvaneNotices& getNotices() const noexcept override { return notices; }

    //==============================================================================
    /** Samples per chunk, pre-delay and latency. */
    static constexpr int chunkSizeSamples = 1024;
    /** Lowest and highest accepted sample rates, in Hz. */
    static constexpr double minimumSampleRate = 44100.0, maximumSampleRate = 192000.0;

private:
    friend struct OrvaneAudioProcessorTestAccess;

    //==============================================================================
    void logBanner() const;
    /** prepareToPlay: a new ring buffer for the channels; with measuring on, it hands every chunk to
        processBufferChunk. */
    void prepareRingBuffer (int numberOfChannels, int maximumExpectedSamplesPerBlock, bool measuring);
    /** prepareToPlay: creates the meter state for the input channels. */
    void prepareMeterState (int numberOfChannels);
    /** Whether there is audio to pass on: false before the first prepare and after a release, when
        the block is cleared instead. Clears the outputs beyond the input channels. */
    bool prepareBlock (juce::AudioBuffer<float>& buffer) noexcept;
    /** processBlock: resets the meter state when the host transport starts playing, and with
        "Follow transport" on restarts the loudness integration then. */
    void checkPlaybackStart() noexcept;
    /** prepareToPlay: the loudness meter for the layout's channels (BS.1770 weights, the LFE left
        out) at the rate; the integration starts anew. */
    void prepareLoudness (const juce::AudioChannelSet& layout, int numberOfChannels, double sampleRate);
    /** processBufferChunk: the chunk (the input as the meter sees it: after "Mono input", before dim
        and mute) into the loudness meter, unless "Follow transport" holds it while the host is
        stopped; a restart asked for since the last chunk comes first. */
    void measureLoudness (const juce::AudioBuffer<float>& chunk) noexcept;
    /** publishChunk: the chunk's true peak into the loudness meter's maximum, the loudness readings
        into the meter state with the chunk. */
    void publishLoudness() noexcept;
    /** Asks the audio thread to restart the loudness integration at its next chunk. Any thread. */
    void requestLoudnessRestart() noexcept { loudnessRestartsRequested.fetch_add (1, std::memory_order_relaxed); }
    void processThroughRingBuffer (juce::AudioBuffer<float>& buffer, int numberOfSamples) noexcept;
    /** processBufferChunk: whether "Mono input" is on (channel 1 then reads channel 0's values). */
    bool isMonoInputOn() const noexcept;

    //==============================================================================
    /** What a new value of a host-visible parameter does: the validation player's K-System number,
        the averaging algorithm, the output gain; then the editor is told. On the setting thread. */
    void hostParameterChanged (int index) override;
    /** "Mono input" for a given value: forced on for one input channel, off for more than two. */
    float applyMonoInputRule (int index, float value) const;
    /** Sets parameter index with a gesture and tells the host the value it took. */
    void setParameterAsGesture (int index, float value);
    /** The output gain target from "Dim output" and "Mute output". */
    void updateOutputGainTarget() noexcept;
    /** True when the meters that average exist (the algorithm then goes to them and is noted). */
    bool applyAverageAlgorithmToMeters (int algorithm);
    /** Hands a new averaging algorithm to the meters: the average-level meter re-initialises its
        filters for it at the start of the next chunk, on the audio thread, so no chunk is measured with
        half-initialised filters; the meter state combines its readings for it at once when called on
        the message thread, and with the filters otherwise (no lock on the audio thread). Returns the
        algorithm then in force (0 = RMS, 1 = ITU-R BS.1770-1 for any non-zero value), or algorithm
        itself when no average-level meter exists yet. Any thread. */
    int changeMeterAlgorithm (int algorithm) noexcept;
    /** Runs the steps of the chunk taken that the samples since it have made due, and publishes it
        once all have run. */
    void advanceChunkWork() noexcept;
    /** Publishes the readings of the chunk taken (running any step left) to the meter state, with
        "Peak hold" applied, and notes new readings. */
    void publishChunk() noexcept;
    /** The chunk phase the ring buffer takes at a prepare or reset. */
    int ringBufferPhase() const noexcept;

    /** The meter state, or null before the first prepare with a supported rate and after a release.
        Any thread. The pointer keeps the state alive while it is held, even across a prepare or
        release that replaces it. */
    std::shared_ptr<LevelBallistics> getLevels() const noexcept;
    /** The warning, once, when the audio thread has met non-finite input samples since the last
        prepare or validation start (see nonFiniteInputWarning). The audio thread cannot log; it only
        notes them. Message thread (isValidating and releaseResources call it). */
    void reportNonFiniteInput();

    //==============================================================================
    const OrvaneBuildVariant& variant;

    ValidationControl validation;
    std::unique_ptr<quarn::audio::RingBuffer<float>> ringBuffer;
    ChunkAnalyser chunkAnalyser;
    /** Whether the non-finite input met since the last prepare or validation start has been reported. */
    std::atomic<bool> nonFiniteInputReported{false};
    OutputStage outputStage;
    /** The meter state as the audio thread uses it: set by prepare, cleared by release. */
    LevelBallistics* levels = nullptr;
    /** The same state as handed out to readers; replaced only through the atomic shared_ptr operations. */
    std::shared_ptr<LevelBallistics> sharedLevels;
    int bufferSize = chunkSizeSamples;
    std::atomic<bool> isStereo{true};
    std::atomic<bool> sampleRateIsValid{false};
    bool isStopped = true;
    bool spreadsChunkWork = false;
    int chunkPhase = 0;
    /** Whether a validation player filled the block being processed. Audio thread. */
    bool isValidationBlock = false;
    /** Whether the block being processed is one the host bypasses. Audio thread. */
    bool isBypassing = false;
    /** Whether the host plays, as its play head last said; true without a play head. Audio thread. */
    bool hostIsPlaying = true;

    quarn::dsp::RealtimeLoudnessMeter loudnessMeter;
    /** Whether loudnessMeter is prepared for the current channels and rate. */
    bool loudnessMeterPrepared = false;
    /** Whether the chunk being measured went into the loudness (its true peak then follows it). */
    bool loudnessTookChunk = false;
    /** Restarts asked for, and the number the audio thread has applied. */
    std::atomic<std::uint32_t> loudnessRestartsRequested{0};
    std::uint32_t loudnessRestartsApplied = 0;
    std::atomic<int> averageAlgorithm{0};
    /** Duration of one chunk in seconds (0 before the first chunk). */
    std::atomic<float> timePassed{0.0f};
    OrvaneNotices notices;

    juce::Array<juce::AudioProcessorParameter*> hostParameters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvaneAudioProcessor)
};
} // namespace orvane
