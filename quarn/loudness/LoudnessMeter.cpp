#include "quarn/loudness/LoudnessMeter.h"

#include "quarn/loudness/LoudnessGate.h"
#include "quarn/loudness/LoudnessRange.h"
#include "quarn/dsp/ChannelWeights.h"
#include "quarn/dsp/LoudnessRules.h"
#include "quarn/dsp/OverflowRule.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quarn::loudness
{
namespace
{
/** Two peaks whose ratio is under this (1e-5, under 0.0001 dB) are the same peak but for the
    rounding of the FFT plan that measured them: where they lie is decided by the first. */
constexpr float samePeakRatio = 1.00001f;

constexpr int truePeakChunkSize = 1024;
constexpr int blocksPerMomentaryWindow = dsp::LoudnessRules::blocksPerMomentaryWindow;
constexpr int blocksPerShortTermWindow = dsp::LoudnessRules::blocksPerShortTermWindow;

std::optional<double> linearToDecibels (float level)
{
    if (!(level > 0.0f))
        return std::nullopt;
    return 20.0 * std::log10 ((double)level);
}

/** The end of the loudest window, in seconds; empty without one. */
std::optional<double> endOfLoudestWindow (const std::vector<double>& windowEnergies, int blocksPerWindow)
{
    if (windowEnergies.empty() || !(*std::max_element (windowEnergies.begin(), windowEnergies.end()) > 0.0))
        return std::nullopt;
    const auto index = std::max_element (windowEnergies.begin(), windowEnergies.end()) - windowEnergies.begin();
    return (double)(index + blocksPerWindow) * 0.1;
}

std::optional<double> maximumLoudness (const std::vector<double>& windowEnergies)
{
    if (windowEnergies.empty())
        return std::nullopt;
    const double loudness = LoudnessGate::energyToLufs (*std::max_element (windowEnergies.begin(), windowEnergies.end()));
    if (!std::isfinite (loudness))
        return std::nullopt;
    return loudness;
}
} // namespace

struct LoudnessMeter::Channel
{
    Channel (double rate, int upsamplingFactor, const juce::File& library) :
        energies (rate),
        truePeakMeter (1, truePeakChunkSize, upsamplingFactor, library),
        chunk (1, truePeakChunkSize)
    {
    }

    LoudnessBlockEnergies energies;
    dsp::TruePeakMeter truePeakMeter;
    juce::AudioBuffer<float> chunk;
    int samplesInChunk = 0;
    float truePeak = 0.0f, samplePeak = 0.0f;
    long long overflows = 0, nonFiniteSamples = 0;
    /** The samples of a call that held non-finite ones, with 0 in their place. */
    std::vector<float> finiteSamples;

    // Positions in samples: of the next sample, of the largest sample, of the true peak, and of the
    // largest sample of the previous chunk's second half (which the next true-peak reading covers).
    long long position = 0, samplePeakPosition = 0, truePeakPosition = 0, chunkStart = 0;
    float previousHalfPeak = 0.0f;
    long long previousHalfPeakPosition = 0;
    std::vector<long long> overflowPositions;
};

LoudnessMeter::LoudnessMeter (int numberOfChannels, double rate) :
    LoudnessMeter (numberOfChannels, rate, dsp::FftwRunner::getDefaultLibraryFile())
{
}

LoudnessMeter::LoudnessMeter (int numberOfChannels, double rate, const juce::File& library) :
    LoudnessMeter (dsp::ChannelWeights::forChannelCount (numberOfChannels), rate, library)
{
}

LoudnessMeter::LoudnessMeter (std::vector<double> channelWeights, double rate, const juce::File& library) :
    sampleRate (rate),
    weights (std::move (channelWeights))
{
    const int factor = dsp::TruePeakMeter::getUpsamplingFactorForSampleRate (rate);
    for (size_t c = 0; c < weights.size(); ++c)
        channels.push_back (std::make_unique<Channel> (rate, factor, library));
    reset();
}

LoudnessMeter::~LoudnessMeter() = default;

std::vector<double> LoudnessMeter::weightedBlockEnergies (const std::vector<const LoudnessBlockEnergies*>& channelEnergies,
                                                          const std::vector<double>& channelWeights)
{
    // The blocks every channel has completed, each the weighted sum of the channels' mean squares.
    size_t blocks = 0;
    if (!channelEnergies.empty())
    {
        blocks = channelEnergies.front()->getBlockEnergies().size();
        for (const auto* energies : channelEnergies)
            blocks = std::min (blocks, energies->getBlockEnergies().size());
    }
    std::vector<double> sums (blocks, 0.0);
    for (size_t c = 0; c < channelEnergies.size() && c < channelWeights.size(); ++c)
    {
        if (channelWeights[c] == 0.0)
            continue;
        const auto& energies = channelEnergies[c]->getBlockEnergies();
        for (size_t b = 0; b < blocks; ++b)
            sums[b] += channelWeights[c] * energies[b];
    }
    return sums;
}

bool LoudnessMeter::isTruePeakAvailable() const noexcept
{
    return channels.empty() || channels.front()->truePeakMeter.isLibraryLoaded();
}

void LoudnessMeter::reset (double expectedSeconds)
{
    for (auto& channel : channels)
    {
        channel->energies.reset();
        channel->energies.reserveSeconds (expectedSeconds);
        channel->truePeakMeter.reset();
        channel->chunk.clear();
        channel->samplesInChunk = 0;
        channel->truePeak = channel->samplePeak = 0.0f;
        channel->overflows = channel->nonFiniteSamples = 0;
        channel->position = channel->samplePeakPosition = channel->truePeakPosition = channel->chunkStart = 0;
        channel->previousHalfPeak = 0.0f;
        channel->previousHalfPeakPosition = 0;
        channel->overflowPositions.clear();
    }
}

void LoudnessMeter::processChannel (int index, const float* samples, int numberOfSamples)
{
    auto& channel = *channels[(size_t)index];

    // Every non-finite sample is an overflow, so samples without overflows need no second look. A
    // non-finite sample measures as silence, as in the K-System meter: in the filters it would
    // otherwise wipe out every later reading of the programme.
    const int overflows = dsp::OverflowRule::countOverflows (samples, numberOfSamples);
    channel.overflows += overflows;
    if (overflows > 0)
        for (int i = 0; i < numberOfSamples && (int)channel.overflowPositions.size() < maximumOverflowTimes; ++i)
            if (dsp::OverflowRule::isOverflow (samples[i]))
                channel.overflowPositions.push_back (channel.position + i);
    if (overflows > 0 && !std::all_of (samples, samples + numberOfSamples, [] (float x)
                                       { return std::isfinite (x); }))
    {
        channel.finiteSamples.assign (samples, samples + numberOfSamples);
        for (auto& sample : channel.finiteSamples)
            if (!std::isfinite (sample))
            {
                sample = 0.0f;
                ++channel.nonFiniteSamples;
            }
        samples = channel.finiteSamples.data();
    }

    channel.energies.process (samples, numberOfSamples);
    float peak = channel.samplePeak;
    for (int i = 0; i < numberOfSamples; ++i)
        peak = std::max (peak, std::abs (samples[i]));
    if (peak > channel.samplePeak)
        for (int i = 0; i < numberOfSamples; ++i)
            if (std::abs (samples[i]) == peak)
            {
                channel.samplePeakPosition = channel.position + i;
                break;
            }
    channel.samplePeak = peak;
    channel.position += numberOfSamples;

    while (numberOfSamples > 0)
    {
        const int count = std::min (numberOfSamples, truePeakChunkSize - channel.samplesInChunk);
        std::copy (samples, samples + count, channel.chunk.getWritePointer (0) + channel.samplesInChunk);
        channel.samplesInChunk += count;
        samples += count;
        numberOfSamples -= count;
        if (channel.samplesInChunk == truePeakChunkSize)
            measureTruePeakChunk (channel);
    }
}

void LoudnessMeter::finishChannel (int index)
{
    auto& channel = *channels[(size_t)index];
    // The interpolation filter delays by about half a chunk: the last partial chunk, padded with
    // silence, and one chunk of silence bring every sample's neighbourhood through it.
    if (channel.samplesInChunk > 0)
        measureTruePeakChunk (channel);
    measureTruePeakChunk (channel);
}

void LoudnessMeter::measureTruePeakChunk (Channel& channel)
{
    auto* chunk = channel.chunk.getWritePointer (0);
    std::fill (chunk + channel.samplesInChunk, chunk + truePeakChunkSize, 0.0f);
    channel.truePeakMeter.copyFromBuffer (channel.chunk, truePeakChunkSize);

    // The reading covers the previous chunk's second half and this chunk's first half: its peak is
    // placed at the largest sample there.
    const auto largestIn = [&] (int from, int to)
    {
        const auto* largest = std::max_element (chunk + from, chunk + to, [] (float a, float b)
                                                { return std::abs (a) < std::abs (b); });
        return std::make_pair (std::abs (*largest), channel.chunkStart + (largest - chunk));
    };
    const auto firstHalf = largestIn (0, truePeakChunkSize / 2);
    const float level = channel.truePeakMeter.getLevel (0);
    if (level > channel.truePeak)
    {
        // The place moves only for a peak larger by more than rounding: on a steady tone every chunk
        // reads the same peak but for its last bits, which differ with the FFT plan, and the first
        // such chunk stays the place whatever the plan.
        if (level > channel.truePeak * samePeakRatio)
            channel.truePeakPosition = channel.previousHalfPeak > firstHalf.first ? channel.previousHalfPeakPosition : firstHalf.second;
        channel.truePeak = level;
    }
    const auto secondHalf = largestIn (truePeakChunkSize / 2, truePeakChunkSize);
    channel.previousHalfPeak = secondHalf.first;
    channel.previousHalfPeakPosition = secondHalf.second;
    channel.chunkStart += truePeakChunkSize;
    channel.samplesInChunk = 0;
}

std::vector<double> LoudnessMeter::getWeightedBlockEnergies() const
{
    std::vector<const LoudnessBlockEnergies*> channelEnergies;
    for (const auto& channel : channels)
        channelEnergies.push_back (&channel->energies);
    return weightedBlockEnergies (channelEnergies, weights);
}

LoudnessMeter::Measures LoudnessMeter::getMeasures() const
{
    const auto blockEnergies = getWeightedBlockEnergies();

    const auto momentary = LoudnessGate::slidingWindowEnergies (blockEnergies, blocksPerMomentaryWindow);
    const auto shortTerm = LoudnessGate::slidingWindowEnergies (blockEnergies, blocksPerShortTermWindow);

    Measures measures;
    measures.integratedLufs = LoudnessGate::integratedLoudness (momentary);
    measures.loudnessRangeLu = LoudnessRange::measure (LoudnessRange::windowsForRange (shortTerm));
    measures.maxMomentaryLufs = maximumLoudness (momentary);
    measures.maxShortTermLufs = maximumLoudness (shortTerm);

    measures.maxMomentarySeconds = endOfLoudestWindow (momentary, blocksPerMomentaryWindow);
    measures.maxShortTermSeconds = endOfLoudestWindow (shortTerm, blocksPerShortTermWindow);

    float truePeak = 0.0f, samplePeak = 0.0f;
    std::vector<long long> overflowPositions;
    for (size_t c = 0; c < channels.size(); ++c)
    {
        const auto& channel = channels[c];
        // The true peak is never below the sample peak; where the sample is the larger, it is the place.
        const float channelTruePeak = dsp::TruePeakMeter::atLeastSamplePeak (channel->truePeak, channel->samplePeak);
        // As within a channel, a peak equal but for rounding keeps the first channel, and a true peak
        // equal to the sample peak but for rounding takes the sample's place, which no plan changes.
        if (channelTruePeak > truePeak * samePeakRatio)
        {
            measures.maxTruePeakChannel = (int)c;
            const auto position = channel->truePeak > channel->samplePeak * samePeakRatio ? channel->truePeakPosition : channel->samplePeakPosition;
            measures.maxTruePeakSeconds = (double)position / sampleRate;
        }
        truePeak = std::max (truePeak, channelTruePeak);
        samplePeak = std::max (samplePeak, channel->samplePeak);
        measures.overflows += channel->overflows;
        measures.nonFiniteSamples += channel->nonFiniteSamples;
        measures.channelTruePeakDbtp.push_back (isTruePeakAvailable() ? linearToDecibels (channelTruePeak) : std::nullopt);
        measures.channelSamplePeakDbfs.push_back (linearToDecibels (channel->samplePeak));
        overflowPositions.insert (overflowPositions.end(), channel->overflowPositions.begin(), channel->overflowPositions.end());
    }
    std::sort (overflowPositions.begin(), overflowPositions.end());
    overflowPositions.erase (std::unique (overflowPositions.begin(), overflowPositions.end()), overflowPositions.end());
    for (size_t i = 0; i < overflowPositions.size() && i < (size_t)maximumOverflowTimes; ++i)
        measures.firstOverflowSeconds.push_back ((double)overflowPositions[i] / sampleRate);
    if (isTruePeakAvailable())
        measures.maxTruePeakDbtp = linearToDecibels (truePeak);
    measures.maxSamplePeakDbfs = linearToDecibels (samplePeak);
    if (measures.maxTruePeakDbtp && measures.integratedLufs)
        measures.peakToLoudnessRatioLu = *measures.maxTruePeakDbtp - *measures.integratedLufs;
    return measures;
}
} // namespace quarn::loudness
