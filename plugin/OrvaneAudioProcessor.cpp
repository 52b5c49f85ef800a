#include "plugin/OrvaneAudioProcessor.h"

#include "plugin/ui/OrvaneAudioProcessorEditor.h"
#include "plugin/parameters/OrvaneHostParameter.h"
#include "quarn/parameters/XmlTextCheck.h"

#include <cmath>

namespace
{
constexpr const char* quarnVersion = "1.9.7";
constexpr const char* appVersion = "2.8.1";

// The level of silence, -(3.0103 + 110.01) dB evaluated in single precision.
constexpr float meterFloorDecibel = -(3.0103f + 110.01f);

void log (const juce::String& message)
{
    juce::Logger::outputDebugString (message);
}

// The action messages, built once: a text made from a literal allocates, and "UM" and host
// automation's "PC#" + index are sent from the audio thread.
const juce::String updateMessage ("UM");
const juce::String algorithmChangeMessage ("AC");
const juce::StringArray parameterChangeMessages = []
{
    juce::StringArray messages;
    for (int index = 0; index < OrvaneParameters::hostVisibleCount; ++index)
        messages.add ("PC#" + juce::String (index));
    return messages;
}();
} // namespace

OrvaneAudioProcessor::OrvaneAudioProcessor() : OrvaneAudioProcessor (OrvaneBuildVariant::ofThisBuild()) {}

OrvaneAudioProcessor::OrvaneAudioProcessor (const OrvaneBuildVariant& variantToUse)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Main In", variantToUse.defaultLayout, true)
                                .withOutput ("Main Out", variantToUse.defaultLayout, true)),
      variant (variantToUse),
      parameters (variantToUse)
{
    logBanner();

    isStereo = true;
    sampleRateIsValid = false;
    isStopped = true;

    setLatencySamples (bufferSize);

    averageAlgorithm = parameters.realValueRoundedAt (OrvaneParameters::averagingAlgorithm);

    // The host sees the first ten parameters, each through a framework parameter object that forwards
    // to setParameter and the table.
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
    log (juce::String ("App  v") + appVersion);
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
        prepareRingBuffer (getMainBusNumInputChannels(), maximumExpectedSamplesPerBlock, false);
        return;
    }

    sampleRateIsValid = true;
    isStopped = true;
    prepareValidationControl();
    prepareOutputGain (sampleRate);

    const int numberOfInputChannels = getMainBusNumInputChannels();
    const int numberOfOutputChannels = getMainBusNumOutputChannels();
    prepareDither (juce::jmax (numberOfInputChannels, numberOfOutputChannels));

    log ("[Orvane] number of input channels: " + juce::String (numberOfInputChannels));
    log ("[Orvane] number of output channels: " + juce::String (numberOfOutputChannels));

    isStereo = (numberOfInputChannels == 2);
    prepareMeterState (numberOfInputChannels);

    peakLevels.clear();
    rmsLevels.clear();
    averageLevels.clear();
    truePeakLevels.clear();
    overflowCounts.clear();
    peakLevels.insertMultiple (0, 0.0f, numberOfInputChannels);
    rmsLevels.insertMultiple (0, 0.0f, numberOfInputChannels);
    averageLevels.insertMultiple (0, meterFloorDecibel, numberOfInputChannels);
    truePeakLevels.insertMultiple (0, 0.0f, numberOfInputChannels);
    overflowCounts.insertMultiple (0, 0, numberOfInputChannels);
    chunkPhaseCorrelation = 1.0f;
    chunkStereoMeterValue = 0.0f;

    prepareMeters (numberOfInputChannels, sampleRate);

    prepareRingBuffer (numberOfInputChannels, maximumExpectedSamplesPerBlock, true);
}

void OrvaneAudioProcessor::prepareRingBuffer (int numberOfChannels, int maximumExpectedSamplesPerBlock, bool measuring)
{
    // The new ring buffer is complete before it replaces the old one.
    auto newRingBuffer = std::make_unique<quarn::audio::RingBuffer<float>> (
        numberOfChannels, juce::jmax (maximumExpectedSamplesPerBlock, bufferSize), bufferSize, bufferSize);
    newRingBuffer->setCallback (measuring ? this : nullptr);
    ringBuffer = std::move (newRingBuffer);
}

void OrvaneAudioProcessor::releaseResources()
{
    log ("[Orvane] releasing resources");
    log ({});

    isStopped = true;
    releaseMeters();
    ringBuffer.reset();
}

void OrvaneAudioProcessor::reset()
{
    isStopped = true;
    timePassed = 0.0f;

    if (ringBuffer != nullptr)
        ringBuffer->clear();

    resetMeters();
}

//==============================================================================
void OrvaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    if (! sampleRateIsValid.load (std::memory_order_relaxed))
    {
        processBlockBypassed (buffer, midiMessages);
        return;
    }

    juce::ScopedNoDenormals noDenormals;
    if (! prepareBlock (buffer))
        return;

    isBypassing = false;
    checkPlaybackStart();
    replaceInputForValidation (buffer);
    applyAudioOptions (buffer);
    processThroughRingBuffer (buffer, buffer.getNumSamples());
    applyOutputGain (buffer);
}

void OrvaneAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    if (! prepareBlock (buffer))
        return;

    // The ring buffer measures what passes through it, unless the rate is unsupported: the input as
    // it came, so "Mono input" does not act on the readings either.
    isBypassing = true;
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
    if (! buffer.hasBeenCleared())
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
    }
}

bool OrvaneAudioProcessor::processBufferChunk (juce::AudioBuffer<float>& chunk) noexcept
{
    const bool mono = isMonoInputOn();
    const int numberOfSamples = chunk.getNumSamples();
    const int numberOfChannels = juce::jmin (chunk.getNumChannels(), peakLevels.size());

    const double sampleRate = getSampleRate();
    if (sampleRate > 0.0)
        timePassed = (float) numberOfSamples / (float) sampleRate;

    measureChunkWithMeters (chunk);

    for (int channel = 0; channel < numberOfChannels; ++channel)
    {
        if (mono && channel == 1)
        {
            peakLevels.set (1, peakLevels[0]);
            rmsLevels.set (1, rmsLevels[0]);
            averageLevels.set (1, averageLevels[0]);
            truePeakLevels.set (1, truePeakLevels[0]);
            overflowCounts.set (1, overflowCounts[0]);
        }
        else
        {
            peakLevels.set (channel, chunk.getMagnitude (channel, 0, numberOfSamples));
            rmsLevels.set (channel, chunk.getRMSLevel (channel, 0, numberOfSamples));
            readMeterLevels (channel);
            overflowCounts.set (channel, countOverflows (chunk, channel, numberOfSamples, overflowLimit));
        }

        updateMeterStateChannel (channel);
    }

    if (isStereo && numberOfChannels >= 2)
    {
        const float rmsLeft = rmsLevels[0];
        const float rmsRight = rmsLevels[1];
        chunkPhaseCorrelation = mono ? 1.0f : measurePhaseCorrelation (chunk, numberOfSamples, rmsLeft, rmsRight);
        chunkStereoMeterValue = measureStereoMeterValue (rmsLeft, rmsRight);
        updateMeterStateStereo (chunkPhaseCorrelation, chunkStereoMeterValue);
    }

    sendActionMessage (updateMessage);
    return false;
}

//==============================================================================
float OrvaneAudioProcessor::measurePhaseCorrelation (const juce::AudioBuffer<float>& chunk, int numberOfSamples,
                                                     float rmsLeft, float rmsRight) noexcept
{
    if ((rmsLeft < silenceLimit && rmsRight < silenceLimit) || chunk.getNumChannels() < 2 || chunk.hasBeenCleared())
        return 1.0f;

    numberOfSamples = juce::jmin (numberOfSamples, chunk.getNumSamples());
    const float* left = chunk.getReadPointer (0);
    const float* right = chunk.getReadPointer (1);
    float sumLeftRight = 0.0f, sumLeftLeft = 0.0f, sumRightRight = 0.0f;

    for (int i = 0; i < numberOfSamples; ++i)
    {
        sumLeftRight += left[i] * right[i];
        sumLeftLeft += left[i] * left[i];
        sumRightRight += right[i] * right[i];
    }

    const float product = sumLeftLeft * sumRightRight;
    return product > 0.0f ? sumLeftRight / std::sqrt (product) : 1.0f;
}

float OrvaneAudioProcessor::measureStereoMeterValue (float rmsLeft, float rmsRight) noexcept
{
    if (rmsLeft < silenceLimit && rmsRight < silenceLimit)
        return 0.0f;

    if (rmsRight >= rmsLeft)
        return 1.0f - rmsLeft / rmsRight;

    return rmsRight / rmsLeft - 1.0f;
}

int OrvaneAudioProcessor::countOverflows (const juce::AudioBuffer<float>& chunk, int channel, int numberOfSamples, float limit) noexcept
{
    if (! juce::isPositiveAndBelow (channel, chunk.getNumChannels()) || chunk.hasBeenCleared())
        return 0;

    numberOfSamples = juce::jmin (numberOfSamples, chunk.getNumSamples());
    const float* samples = chunk.getReadPointer (channel);
    int overflows = 0;

    for (int i = 0; i < numberOfSamples; ++i)
        if (std::abs (samples[i]) > limit)
            ++overflows;

    return overflows;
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
// Steps of the meter state, the parameters and options, the meters and validation. Until those
// parts are in place the steps do nothing.

void OrvaneAudioProcessor::prepareValidationControl() noexcept
{
    isSilenced = false;
}

void OrvaneAudioProcessor::prepareOutputGain (double sampleRate) noexcept
{
    // Just above the target, so that the first sample settles on the target at once.
    outputGainCurrentDb = getOutputGainTargetDb() + 1.0e-12;
    outputGainStepDb = gainRampDbPerSecond / sampleRate;
}

void OrvaneAudioProcessor::prepareDither (int numberOfChannels)
{
    dither.initialise (numberOfChannels, 24, 0.5);
}

void OrvaneAudioProcessor::prepareMeterState (int numberOfChannels)
{
    // A reader that still holds the previous state keeps it alive until it lets go.
    auto newLevels = std::make_shared<LevelBallistics> (numberOfChannels, averageAlgorithm, false, false);
    levels = newLevels.get();
    std::atomic_store (&sharedLevels, std::move (newLevels));
}

void OrvaneAudioProcessor::prepareMeters (int numberOfChannels, double sampleRate)
{
    appliedAlgorithmRequestNumber = algorithmRequestNumber.load();
    auto newAverageLevel = std::make_unique<AverageLevelFiltered> (numberOfChannels, (double) (int) sampleRate,
                                                                   bufferSize, averageAlgorithm);

    // The loudness sum weighs channels by their place in the layout: the LFE not at all, the
    // surrounds by 1.41 (in 5.0 the surrounds follow the centre directly).
    const auto layout = getChannelLayoutOfBus (true, 0);
    for (int channel = 0; channel < numberOfChannels && channel < layout.size(); ++channel)
    {
        const auto type = layout.getTypeOfChannel (channel);
        float weight = channel < 6 ? 1.0f : 0.0f;
        if (type == juce::AudioChannelSet::LFE)
            weight = 0.0f;
        else if (type == juce::AudioChannelSet::leftSurround || type == juce::AudioChannelSet::rightSurround)
            weight = AverageLevelFiltered::getDefaultChannelWeight (4);
        newAverageLevel->setChannelWeight (channel, weight);
    }
    averageLevelFiltered = std::move (newAverageLevel);

    truePeakMeter = std::make_unique<quarn::dsp::TruePeakMeter> (
        numberOfChannels, bufferSize, quarn::dsp::TruePeakMeter::getUpsamplingFactorForSampleRate (sampleRate));
    averageMeterExists = true;
}

void OrvaneAudioProcessor::releaseMeters() noexcept
{
    levels = nullptr;
    std::atomic_store (&sharedLevels, std::shared_ptr<LevelBallistics>());
    averageMeterExists = false;
    averageLevelFiltered.reset();
    truePeakMeter.reset();
}

void OrvaneAudioProcessor::resetMeters() noexcept
{
    if (averageLevelFiltered != nullptr)
        averageLevelFiltered->reset();
    if (truePeakMeter != nullptr)
        truePeakMeter->reset();
}

std::shared_ptr<LevelBallistics> OrvaneAudioProcessor::getLevels() const noexcept
{
    return std::atomic_load (&sharedLevels);
}

int OrvaneAudioProcessor::changeMeterAlgorithm (int algorithm) noexcept
{
    if (! averageMeterExists)
        return algorithm;

    requestedAlgorithm = algorithm;
    ++algorithmRequestNumber;

    // On the message thread the meter state switches at once. From any other thread (a host
    // automating the parameter from its audio thread) the switch waits for the next chunk, where the
    // audio thread applies it together with the filters: the shared handle's atomic operations take a
    // lock inside the standard library, and the audio thread must never wait on one.
    const int inForce = algorithm == 0 ? 0 : 1;
    if (juce::MessageManager::existsAndIsCurrentThread())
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
    if (! position.hasValue())
        return;

    const bool playing = position->getIsPlaying();
    if (isStopped && playing && levels != nullptr)
        levels->reset();
    isStopped = ! playing;
}

void OrvaneAudioProcessor::changeValidationCrestFactor()
{
    // Applied by the audio thread before the player's next report: the player may be replaced on
    // the message thread while this runs on any thread.
    validationPlayer.setCrestFactor (parameters.realValueRoundedAt (OrvaneParameters::meteringMode));
}

void OrvaneAudioProcessor::replaceInputForValidation (juce::AudioBuffer<float>& buffer) noexcept
{
    // The player reads the meter state of the current prepare; after a prepare that changed the
    // rate or the channel count it ends its run instead.
    if (! validationPlayer.fillBuffer (buffer, levels, (int) getSampleRate()) && isSilenced)
        buffer.clear();
}

void OrvaneAudioProcessor::applyAudioOptions (juce::AudioBuffer<float>& buffer) noexcept
{
    if (!isStereo || buffer.getNumChannels() < 2)
        return;

    const int numberOfSamples = buffer.getNumSamples();

    if (parameters.isOnAt (OrvaneParameters::monoInput))
    {
        float* left = buffer.getWritePointer (0);
        float* right = buffer.getWritePointer (1);

        for (int i = 0; i < numberOfSamples; ++i)
        {
            const double mono = ((double)left[i] + (double)right[i]) * 0.5;
            left[i] = right[i] = dither.dither (0, mono);
        }
    }
    else if (parameters.isOnAt (OrvaneParameters::flipChannels))
    {
        float* left = buffer.getWritePointer (0);
        float* right = buffer.getWritePointer (1);

        for (int i = 0; i < numberOfSamples; ++i)
            std::swap (left[i], right[i]);
    }
}

void OrvaneAudioProcessor::applyOutputGain (juce::AudioBuffer<float>& buffer) noexcept
{
    const double target = getOutputGainTargetDb();

    // At the target with a factor of exactly 1 the output is not touched.
    if (target == outputGainCurrentDb && outputGainFactor == 1.0)
        return;

    const int numberOfSamples = buffer.getNumSamples();
    const int numberOfChannels = juce::jmin (getMainBusNumInputChannels(), buffer.getNumChannels(),
                                             juce::jmax (0, dither.getNumberOfChannels()));
    double current = outputGainCurrentDb;
    double factor = outputGainFactor;

    for (int i = 0; i < numberOfSamples; ++i)
    {
        bool untouched = false;

        if (target > current)
        {
            current = juce::jmin (current + outputGainStepDb, target);

            if (current < 0.0)
                factor = std::pow (10.0, current / 20.0);
            else
            {
                factor = 1.0;
                untouched = true;
            }
        }
        else if (target < current)
        {
            current = juce::jmax (current - outputGainStepDb, target);
            factor = current > muteGainDb ? std::pow (10.0, current / 20.0) : 0.0;
        }

        if (!untouched && factor != 1.0)
            for (int channel = 0; channel < numberOfChannels; ++channel)
            {
                float* samples = buffer.getWritePointer (channel);
                samples[i] = dither.dither (channel, (double)samples[i] * factor);
            }
    }

    outputGainCurrentDb = current;
    outputGainFactor = factor;
}

bool OrvaneAudioProcessor::isMonoInputOn() const noexcept
{
    // The mono options act on a stereo input only, and not while the host bypasses the plug-in.
    return isStereo && ! isBypassing && parameters.isOnAt (OrvaneParameters::monoInput);
}

void OrvaneAudioProcessor::measureChunkWithMeters (const juce::AudioBuffer<float>& chunk) noexcept
{
    // A change of algorithm requested on another thread takes effect here, between two chunks.
    const unsigned request = algorithmRequestNumber.load();
    if (request != appliedAlgorithmRequestNumber)
    {
        appliedAlgorithmRequestNumber = request;
        const int algorithm = requestedAlgorithm.load();
        if (averageLevelFiltered != nullptr)
            averageLevelFiltered->setAlgorithm (algorithm);
        if (levels != nullptr)
            levels->setAverageAlgorithm (algorithm == 0 ? 0 : 1);
    }

    if (averageLevelFiltered != nullptr)
        averageLevelFiltered->copyFromBuffer (chunk, chunk.getNumSamples());
    if (truePeakMeter != nullptr)
        truePeakMeter->copyFromBuffer (chunk, chunk.getNumSamples());
}

void OrvaneAudioProcessor::readMeterLevels (int channel) noexcept
{
    averageLevels.set (channel, averageLevelFiltered != nullptr ? averageLevelFiltered->getLevel (channel)
                                                                : LevelBallistics::getMeterMinimumDecibel());
    truePeakLevels.set (channel, truePeakMeter != nullptr ? truePeakMeter->getLevel (channel) : 0.0f);
}

void OrvaneAudioProcessor::updateMeterStateChannel (int channel) noexcept
{
    if (levels != nullptr)
        levels->updateChannel (channel, timePassed, peakLevels[channel], truePeakLevels[channel],
                               averageLevels[channel], overflowCounts[channel]);
}

void OrvaneAudioProcessor::updateMeterStateStereo (float phaseCorrelation, float stereoMeterValue) noexcept
{
    if (levels != nullptr)
    {
        levels->updatePhaseCorrelation (timePassed, phaseCorrelation);
        levels->updateStereoMeter (timePassed, stereoMeterValue);
    }
}

//==============================================================================
int OrvaneAudioProcessor::getNumParameters()
{
    return parameters.count (false);
}

float OrvaneAudioProcessor::getParameter (int index)
{
    return parameters.normalizedValueAt (index);
}

const juce::String OrvaneAudioProcessor::getParameterName (int index)
{
    return parameters.displayNameAt (index);
}

const juce::String OrvaneAudioProcessor::getParameterText (int index)
{
    return parameters.displayTextAt (index);
}

void OrvaneAudioProcessor::setParameter (int index, float value)
{
    parameters.setNormalizedValueAt (index, value);

    if (!parameters.isChangedAt (index))
        return;

    if (index >= parameters.count (false))
    {
        parameters.clearChangedAt (index);
        return;
    }

    if (index == OrvaneParameters::meteringMode)
        changeValidationCrestFactor();

    if (index == OrvaneParameters::averagingAlgorithm)
        setAverageAlgorithm (parameters.realValueRoundedAt (OrvaneParameters::averagingAlgorithm));

    // Host automation of "Dim output" and "Mute output" acts on the audio as the editor's buttons do.
    if (index == OrvaneParameters::dimOutput || index == OrvaneParameters::muteOutput)
        updateOutputGainTarget();

    sendActionMessage (juce::isPositiveAndBelow (index, parameterChangeMessages.size()) ? parameterChangeMessages[index]
                                                                                   : "PC#" + juce::String (index));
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
    if (! hasAverageLevelMeter())
        return false;

    averageAlgorithm = changeMeterAlgorithm (algorithm);
    sendActionMessage (algorithmChangeMessage);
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
    double target = 0.0;

    if (parameters.isOnAt (OrvaneParameters::muteOutput))
        target = muteGainDb;
    else if (parameters.isOnAt (OrvaneParameters::dimOutput))
        target = dimGainDb;

    outputGainTargetDb = target;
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
    const auto settings = readSettingsFromState (data, sizeInBytes);

    if (settings == nullptr)
    {
        log ("[Orvane] state of " + juce::String (sizeInBytes) + " bytes holds no settings: nothing changed");
        return;
    }

    parameters.readXml (settings.get());

    for (int i = 0; i < parameters.count (false); ++i)
    {
        if (!parameters.isChangedAt (i))
            continue;

        setParameterAsGesture (i, applyMonoInputRule (i, parameters.normalizedValueAt (i)));

        if (i == OrvaneParameters::dimOutput || i == OrvaneParameters::muteOutput)
            updateOutputGainTarget();
    }
}

bool OrvaneAudioProcessor::holdsValidUtf8Text (const char* block, int sizeInBytes) noexcept
{
    // The text of a state block: behind the 8-byte header, as long as the header says but not beyond
    // the block, up to its first zero byte.
    if (sizeInBytes <= 8)
        return true;

    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (block + 4);
    const int length = juce::jmin (sizeInBytes - 8, juce::jmax (0, declaredLength));
    const auto* text = reinterpret_cast<const unsigned char*> (block + 8);

    for (int i = 0; i < length && text[i] != 0;)
    {
        const unsigned char lead = text[i++];
        int continuationBytes = 0;

        if (lead < 0x80)
            continue;
        if (lead >= 0xc2 && lead <= 0xdf)
            continuationBytes = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
            continuationBytes = 2;
        else if (lead >= 0xf0 && lead <= 0xf4)
            continuationBytes = 3;
        else
            return false;

        for (; continuationBytes > 0; --continuationBytes, ++i)
            if (i >= length || (text[i] & 0xc0) != 0x80)
                return false;
    }

    return true;
}

int OrvaneAudioProcessor::xmlNestingDepth (const char* text, int length) noexcept
{
    // An upper bound from the markup alone: every "<name" opens a level, every "</" and "/>" closes
    // one. Declarations, comments and processing instructions ("<?", "<!") open none.
    int depth = 0, deepest = 0;

    for (int i = 0; i + 1 < length; ++i)
    {
        if (text[i] == '<')
        {
            const char next = text[i + 1];

            if (next == '/')
                --depth;
            else if (next != '?' && next != '!')
                deepest = juce::jmax (deepest, ++depth);
        }
        else if (text[i] == '/' && text[i + 1] == '>')
        {
            --depth;
        }
    }

    return deepest;
}

std::unique_ptr<juce::XmlElement> OrvaneAudioProcessor::readSettingsFromState (const void* data, int sizeInBytes)
{
    // Hosts have passed null data and negative sizes for truncated chunks.
    if (data == nullptr || sizeInBytes <= 0)
        return {};

    // The framework's UTF-8 decoding may look up to three bytes past the end of a cut-off character;
    // a zero-padded copy keeps every read inside memory we own.
    juce::MemoryBlock copy ((size_t)sizeInBytes + 4, true);
    copy.copyFrom (data, 0, (size_t)sizeInBytes);

    // The framework's parser descends one call level per nested element: a crafted state of deeply
    // nested elements would run it out of stack. Our settings are two levels deep.
    if (xmlNestingDepth (static_cast<const char*> (copy.getData()), sizeInBytes) > maximumSettingsNesting)
    {
        log ("[Orvane] state nests its elements too deeply: nothing changed");
        return {};
    }

    // The framework's XML parser steps over a broken UTF-8 sequence without looking for the end of
    // the text and reads past it. Our own states are always valid UTF-8; others are refused.
    if (! holdsValidUtf8Text (static_cast<const char*> (copy.getData()), sizeInBytes))
    {
        log ("[Orvane] state holds text that is not UTF-8: nothing changed");
        return {};
    }

    // The framework's parser loops forever on a processing instruction followed by text inside an
    // element; our states hold none but the XML declaration.
    // The text is what the framework's binary form hands its parser: after the 8-byte header.
    const auto* bytes = static_cast<const char*> (copy.getData());
    const bool binaryForm = sizeInBytes > 8 && juce::ByteOrder::littleEndianInt (bytes) == 0x21324356;
    const auto stateText = binaryForm ? juce::String::fromUTF8 (bytes + 8, sizeInBytes - 8) : juce::String();
    if (quarn::parameters::XmlTextCheck::hasProcessingInstructionAfterDeclaration (stateText))
    {
        log ("[Orvane] state holds a processing instruction: nothing changed");
        return {};
    }

    auto settings = getXmlFromBinary (copy.getData(), sizeInBytes);

    if (settings != nullptr && !settings->getTagName().equalsIgnoreCase (OrvaneParameters::settingsElementName))
    {
        log ("[Orvane] state holds settings \"" + settings->getTagName() + "\" of another plug-in: nothing changed");
        return {};
    }

    return settings;
}

//==============================================================================
namespace
{
bool hasDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}
} // namespace

void OrvaneAudioProcessor::startValidation (const juce::File& file, int selectedChannel, bool reportCsv,
                                            bool reportAverageMeterLevel, bool reportPeakMeterLevel,
                                            bool reportMaximumPeakLevel, bool reportTruePeakMeterLevel,
                                            bool reportMaximumTruePeakLevel, bool reportStereoMeterValue,
                                            bool reportPhaseCorrelation)
{
    const auto meterState = getLevels();

    // Without a meter state there is nothing to report from, and no block would play the file.
    if (! sampleRateIsValid || meterState == nullptr)
    {
        log ("[Orvane] WARNING: validation not started: the plug-in has not been prepared to play");
        stopValidation();
        return;
    }

    const int crestFactor = parameters.realValueRoundedAt (OrvaneParameters::meteringMode);
    validationPlayer.setCrestFactor (crestFactor);
    auto player = std::make_unique<ValidationPlayer> (file, (int) getSampleRate(), meterState.get(), crestFactor,
                                                      validationLineSink);

    if (! player->sampleRatesMatch())
    {
        // The earlier run ends first, then this one, as if this player had replaced it.
        validationPlayer.replace (nullptr);
        player.reset();
        stopValidation();

        const juce::String title ("Validation error"), text ("Sample rates of host and validation file do not match.");
        log ("[Orvane] " + title + ": " + text);

        if (validationErrorBoxAllowed && hasDisplay() && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, text);
        return;
    }

    if (player->hasFinished())
        log ("[Orvane] WARNING: validation file \"" + file.getFullPathName() + "\" cannot be read");

    player->setReportOptions (selectedChannel, reportCsv, reportAverageMeterLevel, reportPeakMeterLevel,
                              reportMaximumPeakLevel, reportTruePeakMeterLevel, reportMaximumTruePeakLevel,
                              reportStereoMeterValue, reportPhaseCorrelation);

    // The audio thread goes on while the file opens: the input stays silenced (as the validation window
    // left it) and the readings restart only once the player is about to take over, so that no host
    // block measured in the meantime reaches the run's readings.
    meterState->reset();
    validationPlayer.replace (std::move (player));
    isSilenced = false;
    sendActionMessage ("V+");
}

void OrvaneAudioProcessor::stopValidation()
{
    isSilenced = false;
    validationPlayer.replace (nullptr);

    if (const auto meterState = getLevels())
        meterState->reset();

    sendActionMessage ("V-");
}

bool OrvaneAudioProcessor::isValidating()
{
    auto* player = validationPlayer.get();
    if (player == nullptr)
        return false;

    if (! player->hasFinished())
        return true;

    stopValidation();
    return false;
}

void OrvaneAudioProcessor::setValidationLineSink (ValidationPlayer::LineSink sink)
{
    validationLineSink = sink ? std::move (sink) : ValidationPlayer::debugOutputSink();
}
