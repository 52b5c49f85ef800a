#include "plugin/OrvaneAudioProcessor.h"

#include "plugin/ui/OrvaneAudioProcessorEditor.h"
#include "plugin/parameters/OrvaneHostParameter.h"
#include "plugin/interface/OrvaneVersion.h"
#include "plugin/state/StateBlockReader.h"
#include "quarn/dsp/ChannelWeights.h"

namespace orvane
{

namespace
{
constexpr const char* quarnVersion = "1.9.7";

void log (const juce::String& message)
{
    juce::Logger::outputDebugString (message);
}

/** Whether the calling thread is the message thread. The framework's own test takes a mutex, which
    the audio thread (a host automating a parameter) must not; the thread identity read here is set
    once when the message manager starts. */
bool isMessageThread() noexcept
{
    const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager != nullptr && messageManager->getCurrentMessageThread() == juce::Thread::getCurrentThreadId();
}

} // namespace

OrvaneAudioProcessor::OrvaneAudioProcessor() :
    OrvaneAudioProcessor (OrvaneBuildVariant::ofThisBuild())
{
    spreadsChunkWork = true;
}

int OrvaneAudioProcessor::chunkPhaseForInstance (unsigned index) noexcept
{
    static_assert (chunkSizeSamples == 1024, "the phases are ten bits reversed");
    int phase = 0;
    for (int bit = 0; bit < 10; ++bit)
        if ((index >> bit) & 1u)
            phase |= 1 << (9 - bit);
    return phase;
}

OrvaneAudioProcessor::OrvaneAudioProcessor (const OrvaneBuildVariant& variantToUse) :
    OrvaneParameterForwarder (BusesProperties()
                                  .withInput ("Main In", variantToUse.defaultLayout, true)
                                  .withOutput ("Main Out", variantToUse.defaultLayout, true),
                              variantToUse),
    variant (variantToUse)
{
    logBanner();

    isStereo = true;
    sampleRateIsValid = false;
    isStopped = true;

    setLatencySamples (bufferSize);

    static std::atomic<unsigned> instancesCreated{0};
    chunkPhase = chunkPhaseForInstance (instancesCreated++);

    averageAlgorithm = parameters.realValueRoundedAt (OrvaneParameters::averagingAlgorithm);

    // The host sees the first ten parameters, each through a framework parameter object that forwards
    // to setParameter and the table (OrvaneParameterForwarder).
    for (int i = 0; i < parameters.count (false); ++i)
    {
        auto* hostParameter = new OrvaneHostParameter (*this, i);
        addParameter (hostParameter);
        hostParameters.add (hostParameter);
    }

    timePassed = 0.0f;
}

OrvaneAudioProcessor::~OrvaneAudioProcessor()
{
    removeAllActionListeners();
}

void OrvaneAudioProcessor::logBanner() const
{
    log (juce::SystemStats::getJUCEVersion());
    log (juce::String ("QUARN v") + quarnVersion);
    log (juce::String ("App  v") + orvaneVersion);
    log ({});
    log ("CPU  " + juce::SystemStats::getCpuModel());

    juce::String simd ("SIMD ");
    if (juce::SystemStats::hasSSE())
        simd << "SSE ";
    if (juce::SystemStats::hasSSE2())
        simd << "SSE2 ";
    if (juce::SystemStats::hasAVX())
        simd << "AVX ";
    if (juce::SystemStats::hasAVX2())
        simd << "AVX2 ";
    log (simd);
    log ({});
}

//==============================================================================
void OrvaneAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    log ("[Orvane] preparing to play");

    if (sampleRate < minimumSampleRate || sampleRate > maximumSampleRate)
    {
        // The meters are designed for the accepted rates only; the audio still passes, delayed by
        // the reported latency, so that an insert never silences the host's track.
        log ("[Orvane] WARNING: sample rate of " + juce::String (sampleRate) + " Hz not supported");
        sampleRateIsValid = false;
        chunkAnalyser.reset();
        prepareRingBuffer (getMainBusNumInputChannels(), maximumExpectedSamplesPerBlock, false);
        return;
    }

    sampleRateIsValid = true;
    isStopped = true;
    chunkAnalyser.forgetNonFiniteSamples();
    nonFiniteInputReported = false;
    validation.silenceInput (false);
    outputStage.prepareGain (sampleRate);

    const int numberOfInputChannels = getMainBusNumInputChannels();
    const int numberOfOutputChannels = getMainBusNumOutputChannels();
    outputStage.prepareDither (juce::jmax (numberOfInputChannels, numberOfOutputChannels));

    log ("[Orvane] number of input channels: " + juce::String (numberOfInputChannels));
    log ("[Orvane] number of output channels: " + juce::String (numberOfOutputChannels));

    isStereo = (numberOfInputChannels == 2);
    prepareMeterState (numberOfInputChannels);
    chunkAnalyser.prepare (getChannelLayoutOfBus (true, 0), numberOfInputChannels, sampleRate, bufferSize, averageAlgorithm);
    prepareLoudness (getChannelLayoutOfBus (true, 0), numberOfInputChannels, sampleRate);

    prepareRingBuffer (numberOfInputChannels, maximumExpectedSamplesPerBlock, true);
}

void OrvaneAudioProcessor::prepareRingBuffer (int numberOfChannels, int maximumExpectedSamplesPerBlock, bool measuring)
{
    // The new ring buffer is complete before it replaces the old one.
    auto newRingBuffer = std::make_unique<quarn::audio::RingBuffer<float>> (
        numberOfChannels, juce::jmax (maximumExpectedSamplesPerBlock, bufferSize), bufferSize, bufferSize);
    newRingBuffer->setCallback (measuring ? this : nullptr);
    newRingBuffer->setChunkPhase (ringBufferPhase());
    newRingBuffer->clear();
    ringBuffer = std::move (newRingBuffer);
}

int OrvaneAudioProcessor::ringBufferPhase() const noexcept
{
    // A run without a host keeps phase 0: its chunks then start with the file, as its report expects.
    return spreadsChunkWork && !validation.isWaitingForThreads() ? chunkPhase : 0;
}

void OrvaneAudioProcessor::releaseResources()
{
    reportNonFiniteInput();
    log ("[Orvane] releasing resources");
    log ({});

    isStopped = true;
    loudnessMeterPrepared = false;
    levels = nullptr;
    std::atomic_store (&sharedLevels, std::shared_ptr<LevelBallistics>());
    chunkAnalyser.release();
    ringBuffer.reset();
}

void OrvaneAudioProcessor::reset()
{
    isStopped = true;
    timePassed = 0.0f;

    if (ringBuffer != nullptr)
    {
        ringBuffer->setChunkPhase (ringBufferPhase());
        ringBuffer->clear();
    }

    chunkAnalyser.reset();
}

//==============================================================================
void OrvaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    if (!sampleRateIsValid.load (std::memory_order_relaxed))
    {
        processBlockBypassed (buffer, midiMessages);
        return;
    }

    juce::ScopedNoDenormals noDenormals;
    if (!prepareBlock (buffer))
        return;

    isBypassing = false;
    checkPlaybackStart();
    // The player reads the meter state of the current prepare; after a prepare that changed the
    // rate or the channel count it ends its run instead.
    isValidationBlock = validation.replaceInput (buffer, levels, (int)getSampleRate());
    outputStage.applyAudioOptions (buffer, isStereo, parameters.isOnAt (OrvaneParameters::monoInput),
                                   parameters.isOnAt (OrvaneParameters::flipChannels));
    processThroughRingBuffer (buffer, buffer.getNumSamples());
    outputStage.applyOutputGain (buffer, getMainBusNumInputChannels());
}

void OrvaneAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    if (!prepareBlock (buffer))
        return;

    // The ring buffer measures what passes through it, unless the rate is unsupported: the input as
    // it came, so "Mono input" does not act on the readings either.
    isBypassing = true;
    isValidationBlock = false;
    checkPlaybackStart();
    processThroughRingBuffer (buffer, buffer.getNumSamples());
}

bool OrvaneAudioProcessor::prepareBlock (juce::AudioBuffer<float>& buffer) noexcept
{
    // A block before the first prepare, or after a release, has no ring buffer to go through.
    if (ringBuffer == nullptr)
    {
        buffer.clear();
        return false;
    }

    const int numberOfInputChannels = getMainBusNumInputChannels();
    const int channelsToClear = juce::jmin (getMainBusNumOutputChannels(), buffer.getNumChannels());
    if (!buffer.hasBeenCleared())
        for (int channel = numberOfInputChannels; channel < channelsToClear; ++channel)
            buffer.clear (channel, 0, buffer.getNumSamples());

    return numberOfInputChannels >= 1;
}

void OrvaneAudioProcessor::processThroughRingBuffer (juce::AudioBuffer<float>& buffer, int numberOfSamples) noexcept
{
    // A host may send a block larger than it announced. Such a block goes through in pieces that fit
    // the ring buffer: the delay stays exactly bufferSize samples and every chunk is still measured.
    const int largestPiece = ringBuffer->getTotalLength() - bufferSize;

    for (int start = 0; start < numberOfSamples; start += largestPiece)
    {
        const int piece = juce::jmin (largestPiece, numberOfSamples - start);
        ringBuffer->addSamples (buffer, start, piece, true);
        ringBuffer->readSamples (buffer, start, piece, true);
        advanceChunkWork();
    }
}

void OrvaneAudioProcessor::advanceChunkWork() noexcept
{
    if (!chunkAnalyser.hasChunkTaken())
        return;

    // The steps and the publishing share the chunk period out in proportion to the samples that
    // came since the chunk was taken: the last step runs before the next chunk is complete.
    const int steps = chunkAnalyser.getNumberOfSteps();
    const int samplesSinceChunk = bufferSize - ringBuffer->getSamplesUntilChunk();
    const int due = (steps + 1) * samplesSinceChunk / bufferSize;

    while (chunkAnalyser.getNumberOfStepsRun() < juce::jmin (due, steps))
        chunkAnalyser.runNextStep();

    if (chunkAnalyser.getNumberOfStepsRun() >= steps)
        publishChunk();
}

void OrvaneAudioProcessor::publishChunk() noexcept
{
    // The meter state publishes the chunk whole; a reset asked for since the last chunk comes first,
    // and "Peak hold" takes effect here, whether or not an editor is open.
    if (levels != nullptr)
    {
        levels->beginChunk();
        const bool hold = parameters.isOnAt (OrvaneParameters::peakHold);
        if (hold != levels->isPeakMeterInfiniteHoldOn() || hold != levels->isAverageMeterInfiniteHoldOn())
        {
            levels->setPeakMeterInfiniteHold (hold);
            levels->setAverageMeterInfiniteHold (hold);
        }
    }

    chunkAnalyser.publishReadings (timePassed.load (std::memory_order_relaxed), levels);
    publishLoudness();

    if (levels != nullptr)
        levels->endChunk();

    notices.noteReadings();
}

bool OrvaneAudioProcessor::processBufferChunk (juce::AudioBuffer<float>& chunk) noexcept
{
    // The chunk before is published first, whatever of its work the blocks since have left.
    if (chunkAnalyser.hasChunkTaken())
        publishChunk();

    const double sampleRate = getSampleRate();
    if (sampleRate > 0.0)
        timePassed.store ((float)chunk.getNumSamples() / (float)sampleRate, std::memory_order_relaxed);

    // The ring buffer reuses its chunk buffer, so a chunk measured later is measured from a copy.
    // A validation run reports after every block what the chunks so far have measured.
    chunkAnalyser.takeChunk (chunk, isStereo.load (std::memory_order_relaxed), isMonoInputOn());
    measureLoudness (chunk);
    if (!spreadsChunkWork || isValidationBlock)
        publishChunk();
    return false;
}

//==============================================================================
juce::AudioProcessorEditor* OrvaneAudioProcessor::createEditor()
{
    auto* mainInput = getBus (true, 0);
    return new OrvaneAudioProcessorEditor (*this, mainInput != nullptr ? mainInput->getNumberOfChannels() : 0);
}

bool OrvaneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();

    if (input != output || input.size() == 0)
        return false;

    return variant.acceptedLayouts.contains (input);
}

//==============================================================================
void OrvaneAudioProcessor::prepareMeterState (int numberOfChannels)
{
    // "Peak hold" as the host or the user left it, so that it survives the prepare.
    const bool hold = parameters.isOnAt (OrvaneParameters::peakHold);
    // A reader that still holds the previous state keeps it alive until it lets go.
    auto newLevels = std::make_shared<LevelBallistics> (numberOfChannels, averageAlgorithm, hold, hold);
    levels = newLevels.get();
    std::atomic_store (&sharedLevels, std::move (newLevels));
}

void OrvaneAudioProcessor::prepareLoudness (const juce::AudioChannelSet& layout, int numberOfChannels, double sampleRate)
{
    std::vector<double> weights;
    for (int channel = 0; channel < numberOfChannels; ++channel)
        weights.push_back (quarn::dsp::ChannelWeights::weightInLayout (layout, channel));
    loudnessMeter.prepare (weights, sampleRate);
    loudnessMeterPrepared = true;
    loudnessTookChunk = false;
    loudnessRestartsApplied = loudnessRestartsRequested.load (std::memory_order_relaxed);
    hostIsPlaying = true;
}

void OrvaneAudioProcessor::measureLoudness (const juce::AudioBuffer<float>& chunk) noexcept
{
    loudnessTookChunk = false;
    if (!loudnessMeterPrepared || chunk.getNumChannels() < loudnessMeter.getNumberOfChannels())
        return;

    const auto restarts = loudnessRestartsRequested.load (std::memory_order_relaxed);
    if (restarts != loudnessRestartsApplied)
    {
        loudnessRestartsApplied = restarts;
        loudnessMeter.reset();
    }

    // A validation run measures its file whatever the transport does.
    if (hostIsPlaying || isValidationBlock || !parameters.isOnAt (OrvaneParameters::followTransport))
    {
        loudnessMeter.process (chunk.getArrayOfReadPointers(), chunk.getNumSamples());
        loudnessTookChunk = true;
    }
}

void OrvaneAudioProcessor::publishLoudness() noexcept
{
    if (!loudnessMeterPrepared || levels == nullptr)
        return;

    if (loudnessTookChunk)
    {
        // The chunk's true peaks as the meter measured them (never below the sample peaks).
        const auto& truePeaks = chunkAnalyser.getTruePeakLevels();
        float truePeak = 0.0f;
        for (int c = 0; c < loudnessMeter.getNumberOfChannels() && c < truePeaks.size(); ++c)
            truePeak = juce::jmax (truePeak, truePeaks.getUnchecked (c));
        loudnessMeter.noteTruePeak (truePeak);
        loudnessTookChunk = false;
    }
    levels->updateLoudness (loudnessMeter.getReadings());
}

std::shared_ptr<LevelBallistics> OrvaneAudioProcessor::getLevels() const noexcept
{
    return std::atomic_load (&sharedLevels);
}

void OrvaneAudioProcessor::requestMeterReset() noexcept
{
    requestLoudnessRestart();
    if (const auto state = getLevels())
        state->requestReset();
}

int OrvaneAudioProcessor::changeMeterAlgorithm (int algorithm) noexcept
{
    if (!chunkAnalyser.hasAverageLevelMeter())
        return algorithm;

    chunkAnalyser.requestAverageAlgorithm (algorithm);

    // On the message thread the meter state switches at once. From any other thread (a host
    // automating the parameter from its audio thread) the switch waits for the next chunk, where the
    // audio thread applies it together with the filters: the shared handle's atomic operations take a
    // lock inside the standard library, and the audio thread must never wait on one.
    const int inForce = algorithm == 0 ? 0 : 1;
    if (isMessageThread())
        if (auto state = getLevels())
            state->setAverageAlgorithm (inForce);
    return inForce;
}

void OrvaneAudioProcessor::checkPlaybackStart() noexcept
{
    auto* hostPlayHead = getPlayHead();
    if (hostPlayHead == nullptr)
        return;

    const auto position = hostPlayHead->getPosition();
    if (!position.hasValue())
        return;

    const bool playing = position->getIsPlaying();
    if (isStopped && playing && levels != nullptr)
        levels->requestReset();
    if (isStopped && playing && parameters.isOnAt (OrvaneParameters::followTransport))
        requestLoudnessRestart();
    isStopped = !playing;
    hostIsPlaying = playing;
}

bool OrvaneAudioProcessor::isMonoInputOn() const noexcept
{
    // The mono options act on a stereo input only, and not while the host bypasses the plug-in.
    return isStereo && !isBypassing && parameters.isOnAt (OrvaneParameters::monoInput);
}

//==============================================================================
void OrvaneAudioProcessor::hostParameterChanged (int index)
{
    // Applied by the audio thread before the player's next report: the player may be replaced on
    // the message thread while this runs on any thread.
    if (index == OrvaneParameters::meteringMode)
        validation.setCrestFactor (parameters.realValueRoundedAt (OrvaneParameters::meteringMode));

    if (index == OrvaneParameters::averagingAlgorithm)
        setAverageAlgorithm (parameters.realValueRoundedAt (OrvaneParameters::averagingAlgorithm));

    // Host automation of "Dim output" and "Mute output" acts on the audio as the editor's buttons do.
    if (index == OrvaneParameters::dimOutput || index == OrvaneParameters::muteOutput)
        updateOutputGainTarget();

    notices.noteParameterChange (index);
}

void OrvaneAudioProcessor::setAverageAlgorithm (int algorithm)
{
    if (algorithm == getAverageAlgorithm())
        return;

    if (!applyAverageAlgorithmToMeters (algorithm))
        averageAlgorithm = algorithm;
}

bool OrvaneAudioProcessor::applyAverageAlgorithmToMeters (int algorithm)
{
    if (!chunkAnalyser.hasAverageLevelMeter())
        return false;

    averageAlgorithm = changeMeterAlgorithm (algorithm);
    notices.noteAlgorithmChange();
    return true;
}

float OrvaneAudioProcessor::applyMonoInputRule (int index, float value) const
{
    if (index != OrvaneParameters::monoInput || getBus (true, 0) == nullptr)
        return value;

    const int numberOfInputChannels = getMainBusNumInputChannels();

    if (numberOfInputChannels == 1)
        return 1.0f;
    if (numberOfInputChannels > 2)
        return 0.0f;

    return value;
}

void OrvaneAudioProcessor::setParameterAsGesture (int index, float value)
{
    auto* hostParameter = hostParameters[index];

    if (hostParameter == nullptr)
    {
        setParameter (index, value);
        return;
    }

    // As setValueNotifyingHost, but the host learns the value the parameter took (0.5 on a switch of
    // four options becomes 2/3), so its stored value and the plug-in's agree.
    hostParameter->beginChangeGesture();
    hostParameter->setValue (value);
    hostParameter->sendValueChangedMessageToListeners (hostParameter->getValue());
    hostParameter->endChangeGesture();
}

void OrvaneAudioProcessor::updateOutputGainTarget() noexcept
{
    outputStage.setGainTarget (parameters.isOnAt (OrvaneParameters::dimOutput),
                               parameters.isOnAt (OrvaneParameters::muteOutput));
}

void OrvaneAudioProcessor::changeParameter (int index, float value)
{
    setParameterAsGesture (index, applyMonoInputRule (index, value));

    if (index == OrvaneParameters::dimOutput || index == OrvaneParameters::muteOutput)
        updateOutputGainTarget();
}

//==============================================================================
void OrvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    copyXmlToBinary (parameters.toXml(), destData);
}

void OrvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto settings = StateBlockReader::readSettingsFromState (data, sizeInBytes);

    if (settings == nullptr)
    {
        log ("[Orvane] state of " + juce::String (sizeInBytes) + " bytes holds no settings: nothing changed");
        return;
    }

    parameters.readXml (settings.get());

    // The window's own options are not the host's; an open editor learns of their restored values
    // from the notices all the same.
    for (const int i : {OrvaneParameters::followTransport, OrvaneParameters::showLoudness, OrvaneParameters::loudnessTarget,
                        OrvaneParameters::loudnessRelativeToTarget})
        if (parameters.isChangedAt (i))
            notices.noteParameterChange (i);

    for (int i = 0; i < parameters.count (false); ++i)
    {
        if (!parameters.isChangedAt (i))
            continue;

        setParameterAsGesture (i, applyMonoInputRule (i, parameters.normalizedValueAt (i)));

        if (i == OrvaneParameters::dimOutput || i == OrvaneParameters::muteOutput)
            updateOutputGainTarget();
    }
}

//==============================================================================
void OrvaneAudioProcessor::startValidation (const juce::File& file, int selectedChannel, bool reportCsv,
                                            const ReportedValues::Flags& values)
{
    const auto meterState = getLevels();

    // Without a meter state there is nothing to report from, and no block would play the file.
    if (!sampleRateIsValid || meterState == nullptr)
    {
        log ("[Orvane] WARNING: validation not started: the plug-in has not been prepared to play");
        stopValidation();
        return;
    }

    auto player = validation.createPlayer (file, (int)getSampleRate(), *meterState,
                                           parameters.realValueRoundedAt (OrvaneParameters::meteringMode));
    if (player == nullptr)
    {
        stopValidation();
        return;
    }

    // Non-finite samples of the run are reported in its own report.
    chunkAnalyser.forgetNonFiniteSamples();
    nonFiniteInputReported = false;

    player->setReportOptions (selectedChannel, reportCsv, values);

    // The audio thread goes on while the file opens: the input stays silenced (as the validation window
    // left it) and the readings restart only once the player is about to take over, so that no host
    // block measured in the meantime reaches the run's readings.
    meterState->requestReset();
    requestLoudnessRestart();
    validation.begin (std::move (player));
    sendActionMessage ("V+");
}

void OrvaneAudioProcessor::stopValidation()
{
    validation.end();

    if (const auto meterState = getLevels())
        meterState->requestReset();
    requestLoudnessRestart();

    sendActionMessage ("V-");
}

bool OrvaneAudioProcessor::isValidating()
{
    reportNonFiniteInput();

    if (!validation.hasRun())
        return false;

    if (!validation.hasRunFinished())
        return true;

    stopValidation();
    return false;
}

void OrvaneAudioProcessor::reportNonFiniteInput()
{
    if (!chunkAnalyser.hasMetNonFiniteSamples() || nonFiniteInputReported.exchange (true))
        return;

    if (!validation.writeReportLine (nonFiniteInputWarning))
        log (juce::String ("[Orvane] ") + nonFiniteInputWarning);
}
} // namespace orvane
