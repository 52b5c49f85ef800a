#include "OrvaneAudioProcessor.h"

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
} // namespace

OrvaneAudioProcessor::OrvaneAudioProcessor() : OrvaneAudioProcessor (OrvaneBuildVariant::ofThisBuild()) {}

OrvaneAudioProcessor::OrvaneAudioProcessor (const OrvaneBuildVariant& variantToUse)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Main In", variantToUse.defaultLayout, true)
                                .withOutput ("Main Out", variantToUse.defaultLayout, true)),
      variant (variantToUse)
{
    logBanner();

    isStereo = true;
    sampleRateIsValid = false;
    isStopped = true;

    setLatencySamples (bufferSize);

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
        log ("[Orvane] WARNING: sample rate of " + juce::String (sampleRate) + " Hz not supported");
        sampleRateIsValid = false;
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

    // The new ring buffer is complete before it replaces the old one.
    auto newRingBuffer = std::make_unique<quarn::audio::RingBuffer<float>> (
        numberOfInputChannels, juce::jmax (maximumExpectedSamplesPerBlock, bufferSize), bufferSize, bufferSize);
    newRingBuffer->setCallback (this);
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
void OrvaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const int numberOfSamples = buffer.getNumSamples();

    // A block before the first prepare, or after a release, has no ring buffer to go through.
    if (! sampleRateIsValid || ringBuffer == nullptr)
    {
        buffer.clear();
        return;
    }

    const int numberOfInputChannels = getMainBusNumInputChannels();
    const int channelsToClear = juce::jmin (getMainBusNumOutputChannels(), buffer.getNumChannels());
    if (! buffer.hasBeenCleared())
        for (int channel = numberOfInputChannels; channel < channelsToClear; ++channel)
            buffer.clear (channel, 0, numberOfSamples);

    if (numberOfInputChannels < 1)
    {
        log ("[Orvane] no input channels!");
        return;
    }

    checkPlaybackStart();
    replaceInputForValidation (buffer);
    applyAudioOptions (buffer);
    processThroughRingBuffer (buffer, numberOfSamples);
    applyOutputGain (buffer);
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

    sendActionMessage ("UM");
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
    return new juce::GenericAudioProcessorEditor (*this);
}

void OrvaneAudioProcessor::getStateInformation (juce::MemoryBlock&)
{
}

void OrvaneAudioProcessor::setStateInformation (const void*, int)
{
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
}

void OrvaneAudioProcessor::prepareOutputGain (double) noexcept
{
}

void OrvaneAudioProcessor::prepareDither (int)
{
}

void OrvaneAudioProcessor::prepareMeterState (int)
{
}

void OrvaneAudioProcessor::prepareMeters (int, double)
{
}

void OrvaneAudioProcessor::releaseMeters() noexcept
{
}

void OrvaneAudioProcessor::resetMeters() noexcept
{
}

void OrvaneAudioProcessor::checkPlaybackStart() noexcept
{
}

void OrvaneAudioProcessor::replaceInputForValidation (juce::AudioBuffer<float>&) noexcept
{
}

void OrvaneAudioProcessor::applyAudioOptions (juce::AudioBuffer<float>&) noexcept
{
}

void OrvaneAudioProcessor::applyOutputGain (juce::AudioBuffer<float>&) noexcept
{
}

bool OrvaneAudioProcessor::isMonoInputOn() const noexcept
{
    return false;
}

void OrvaneAudioProcessor::measureChunkWithMeters (const juce::AudioBuffer<float>&) noexcept
{
}

void OrvaneAudioProcessor::readMeterLevels (int) noexcept
{
}

void OrvaneAudioProcessor::updateMeterStateChannel (int) noexcept
{
}

void OrvaneAudioProcessor::updateMeterStateStereo (float, float) noexcept
{
}
