#include "quarn/loudness/LoudnessMeter.h"

#include "quarn/loudness/LoudnessGate.h"
#include "quarn/loudness/LoudnessRange.h"
#include "quarn/dsp/ChannelWeights.h"
#include "quarn/dsp/OverflowRule.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quarn::loudness
{
namespace
{
constexpr int truePeakChunkSize = 1024;
constexpr int blocksPerMomentaryWindow = 4;  // 400 ms
constexpr int blocksPerShortTermWindow = 30; // 3 s

std::optional<double> linearToDecibels (float level)
{
    if (!(level > 0.0f))
        return std::nullopt;
    return 20.0 * std::log10 ((double)level);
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
    long long overflows = 0;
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
        channel->overflows = 0;
    }
}

void LoudnessMeter::processChannel (int index, const float* samples, int numberOfSamples)
{
    auto& channel = *channels[(size_t)index];
    channel.energies.process (samples, numberOfSamples);

    float peak = channel.samplePeak;
    for (int i = 0; i < numberOfSamples; ++i)
        peak = std::max (peak, std::abs (samples[i]));
    channel.samplePeak = peak;
    channel.overflows += dsp::OverflowRule::countOverflows (samples, numberOfSamples);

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
    channel.truePeak = std::max (channel.truePeak, channel.truePeakMeter.getLevel (0));
    channel.samplesInChunk = 0;
}

LoudnessMeter::Measures LoudnessMeter::getMeasures() const
{
    std::vector<const LoudnessBlockEnergies*> channelEnergies;
    for (const auto& channel : channels)
        channelEnergies.push_back (&channel->energies);
    const auto blockEnergies = weightedBlockEnergies (channelEnergies, weights);

    const auto momentary = LoudnessGate::slidingWindowEnergies (blockEnergies, blocksPerMomentaryWindow);
    const auto shortTerm = LoudnessGate::slidingWindowEnergies (blockEnergies, blocksPerShortTermWindow);

    Measures measures;
    measures.integratedLufs = LoudnessGate::integratedLoudness (momentary);
    measures.loudnessRangeLu = LoudnessRange::measure (LoudnessRange::windowsForRange (shortTerm));
    measures.maxMomentaryLufs = maximumLoudness (momentary);
    measures.maxShortTermLufs = maximumLoudness (shortTerm);

    float truePeak = 0.0f, samplePeak = 0.0f;
    for (const auto& channel : channels)
    {
        truePeak = std::max (truePeak, dsp::TruePeakMeter::atLeastSamplePeak (channel->truePeak, channel->samplePeak));
        samplePeak = std::max (samplePeak, channel->samplePeak);
        measures.overflows += channel->overflows;
    }
    if (isTruePeakAvailable())
        measures.maxTruePeakDbtp = linearToDecibels (truePeak);
    measures.maxSamplePeakDbfs = linearToDecibels (samplePeak);
    if (measures.maxTruePeakDbtp && measures.integratedLufs)
        measures.peakToLoudnessRatioLu = *measures.maxTruePeakDbtp - *measures.integratedLufs;
    return measures;
}
} // namespace quarn::loudness
