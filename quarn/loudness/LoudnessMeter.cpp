/*
 * Turns what each channel measured into the loudness, peak and overflow figures of a whole
 * programme. Samples go into one LoudnessPiece per channel, and each piece is finished before
 * getMeasures gathers the summaries. From there measuresOf follows two strands: block energies are
 * weighted, summed over the channels and averaged into windows for the loudness figures, while
 * peaks and overflows are taken from the channels unweighted. The strands meet in the
 * peak-to-loudness ratio.
 */
#include "quarn/loudness/LoudnessMeter.h"

#include "quarn/loudness/LoudnessGate.h"
#include "quarn/loudness/LoudnessRange.h"
#include "quarn/dsp/ChannelWeights.h"
#include "quarn/dsp/LoudnessRules.h"
#include "quarn/dsp/OverflowRule.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace quarn::loudness
{
namespace
{
constexpr float samePeakRatio = LoudnessPiece::samePeakRatio;

constexpr int blocksPerMomentaryWindow = dsp::LoudnessRules::blocksPerMomentaryWindow;
constexpr int blocksPerShortTermWindow = dsp::LoudnessRules::blocksPerShortTermWindow;

std::optional<double> linearToDecibels (float level)
{
    // Written as a negated comparison so that a NaN level also gives no value, as 0 does. A level
    // of 0.5 gives about −6.02 dB.
    if (!(level > 0.0f))
        return std::nullopt;
    return 20.0 * std::log10 ((double)level);
}

/** The end of the loudest window, in seconds; empty without one. */
std::optional<double> endOfLoudestWindow (const std::vector<double>& windowEnergies, int blocksPerWindow)
{
    // Windows that are all zero have no loudest one, so silence gets no time rather than that of
    // its first window.
    if (windowEnergies.empty() || !(*std::max_element (windowEnergies.begin(), windowEnergies.end()) > 0.0))
        return std::nullopt;
    const auto index = std::max_element (windowEnergies.begin(), windowEnergies.end()) - windowEnergies.begin();
    // Window i covers blocks i to i + blocksPerWindow − 1 of 0.1 s each: momentary window 6 ends
    // after 10 blocks, at 1.0 s. Of equally loud windows max_element returns the first, so the
    // earliest time is given.
    return (double)(index + blocksPerWindow) * 0.1;
}

std::optional<double> maximumLoudness (const std::vector<double>& windowEnergies)
{
    if (windowEnergies.empty())
        return std::nullopt;
    const double loudness = LoudnessGate::energyToLufs (*std::max_element (windowEnergies.begin(), windowEnergies.end()));
    // Digital silence has energy 0 and so minus infinity LUFS, which is reported as no value.
    if (!std::isfinite (loudness))
        return std::nullopt;
    return loudness;
}
} // namespace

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
    // A channel of weight 0 gets its piece too: it adds nothing to the loudness, but its peaks and
    // overflows still count.
    for (size_t c = 0; c < weights.size(); ++c)
        channels.push_back (std::make_unique<LoudnessPiece> (rate, factor, library));
    // Starts every piece, so a new meter takes samples without a reset by the caller.
    reset();
}

LoudnessMeter::~LoudnessMeter() = default;

std::vector<double> LoudnessMeter::weightedBlockEnergies (const std::vector<const LoudnessBlockEnergies*>& channelEnergies,
                                                          const std::vector<double>& channelWeights)
{
    std::vector<const std::vector<double>*> lists;
    for (const auto* energies : channelEnergies)
        lists.push_back (&energies->getBlockEnergies());
    return weightedBlockEnergies (lists, channelWeights);
}

std::vector<double> LoudnessMeter::weightedBlockEnergies (const std::vector<const std::vector<double>*>& channelEnergies,
                                                          const std::vector<double>& channelWeights)
{
    // The blocks every channel has completed, each the weighted sum of the channels' mean squares.
    size_t blocks = 0;
    if (!channelEnergies.empty())
    {
        blocks = channelEnergies.front()->size();
        // Cut to the shortest list: a block that some channel has not completed would lack that
        // channel's share and read too quiet.
        for (const auto* energies : channelEnergies)
            blocks = std::min (blocks, energies->size());
    }
    std::vector<double> sums (blocks, 0.0);
    for (size_t c = 0; c < channelEnergies.size() && c < channelWeights.size(); ++c)
    {
        // The channel adds nothing to the sums, though its list has already counted towards the
        // number of blocks above.
        if (channelWeights[c] == 0.0)
            continue;
        const auto& energies = *channelEnergies[c];
        for (size_t b = 0; b < blocks; ++b)
            sums[b] += channelWeights[c] * energies[b];
    }
    return sums;
}

bool LoudnessMeter::isTruePeakAvailable() const noexcept
{
    // The first channel answers for all, since the constructor gives each the same factor and
    // library file. A meter without channels counts as available.
    return channels.empty() || channels.front()->isTruePeakAvailable();
}

void LoudnessMeter::reset (double expectedSeconds)
{
    for (auto& channel : channels)
    {
        // The programme's length is not known here, so the upper bounds are the largest
        // representable position.
        channel->start (LoudnessPiece::Bounds{0, std::numeric_limits<long long>::max(), true, 0, std::numeric_limits<long long>::max()});
        channel->reserveSeconds (expectedSeconds);
    }
}

void LoudnessMeter::processChannel (int index, const float* samples, int numberOfSamples)
{
    // Touches this channel's piece alone, which is what lets different channels run on different
    // threads. The index is not checked and must be below the channel count.
    channels[(size_t)index]->process (samples, numberOfSamples);
}

void LoudnessMeter::finishChannel (int index)
{
    channels[(size_t)index]->finish();
}

LoudnessMeter::Measures LoudnessMeter::getMeasures() const
{
    std::vector<LoudnessPiece::Summary> summaries (channels.size());
    // Appending to an empty summary gives the joined form measuresOf expects, so a whole programme
    // and one joined from pieces share the same calculation.
    for (size_t c = 0; c < channels.size(); ++c)
        summaries[c].append (channels[c]->getSummary());
    return measuresOf (summaries, weights, sampleRate, isTruePeakAvailable());
}

LoudnessMeter::Measures LoudnessMeter::measuresOf (const std::vector<LoudnessPiece::Summary>& channels, const std::vector<double>& weights,
                                                   double sampleRate, bool truePeakAvailable)
{
    std::vector<const std::vector<double>*> channelEnergies;
    for (const auto& channel : channels)
        channelEnergies.push_back (&channel.blockEnergies);
    auto blockEnergies = weightedBlockEnergies (channelEnergies, weights);

    const auto momentary = LoudnessGate::slidingWindowEnergies (blockEnergies, blocksPerMomentaryWindow);
    const auto shortTerm = LoudnessGate::slidingWindowEnergies (blockEnergies, blocksPerShortTermWindow);

    Measures measures;
    // The momentary windows serve as the gating blocks: 400 ms long and stepping by 100 ms, they
    // overlap by the required 75 %.
    measures.integratedLufs = LoudnessGate::integratedLoudness (momentary);
    measures.loudnessRangeLu = LoudnessRange::measure (LoudnessRange::windowsForRange (shortTerm));
    measures.maxMomentaryLufs = maximumLoudness (momentary);
    measures.maxShortTermLufs = maximumLoudness (shortTerm);

    measures.maxMomentarySeconds = endOfLoudestWindow (momentary, blocksPerMomentaryWindow);
    measures.maxShortTermSeconds = endOfLoudestWindow (shortTerm, blocksPerShortTermWindow);

    // Both start at 0 and the comparison below is strict, so a silent programme leaves the peak's
    // channel at −1 and its time empty.
    float truePeak = 0.0f, samplePeak = 0.0f;
    std::vector<long long> overflowPositions;
    for (size_t c = 0; c < channels.size(); ++c)
    {
        const auto* channel = &channels[c];
        // The true peak is never below the sample peak; where the sample is the larger, it is the place.
        const float channelTruePeak = dsp::TruePeakMeter::atLeastSamplePeak (channel->truePeak(), channel->samplePeak);
        // As within a channel, a peak equal but for rounding keeps the first channel, and a true peak
        // equal to the sample peak but for rounding takes the sample's place, which no plan changes.
        if (channelTruePeak > truePeak * samePeakRatio)
        {
            measures.maxTruePeakChannel = (int)c;
            const auto position = channel->truePeak() > channel->samplePeak * samePeakRatio ? channel->truePeakPosition() : channel->samplePeakPosition;
            measures.maxTruePeakSeconds = (double)position / sampleRate;
        }
        // Taken even when the place stays with an earlier channel, so the maximum can be larger by
        // a rounding error than the peak of the channel named.
        truePeak = std::max (truePeak, channelTruePeak);
        samplePeak = std::max (samplePeak, channel->samplePeak);
        measures.overflows += channel->overflows;
        measures.nonFiniteSamples += channel->nonFiniteSamples;
        // An empty entry is added when there is no true peak, so that the list's index stays the
        // channel number.
        measures.channelTruePeakDbtp.push_back (truePeakAvailable ? linearToDecibels (channelTruePeak) : std::nullopt);
        measures.channelSamplePeakDbfs.push_back (linearToDecibels (channel->samplePeak));
        overflowPositions.insert (overflowPositions.end(), channel->overflowPositions.begin(), channel->overflowPositions.end());
    }
    // std::unique removes only neighbouring duplicates, hence the sort first. Overflows at samples
    // 480 and 960 in one channel and 480 in another give two times, 0.01 s and 0.02 s at 48 kHz,
    // while the overflow count above still has all three.
    std::sort (overflowPositions.begin(), overflowPositions.end());
    overflowPositions.erase (std::unique (overflowPositions.begin(), overflowPositions.end()), overflowPositions.end());
    // The limit applies after sorting, so the times kept are the earliest over all channels and
    // not those of the first channel.
    for (size_t i = 0; i < overflowPositions.size() && i < (size_t)maximumOverflowTimes; ++i)
        measures.firstOverflowSeconds.push_back ((double)overflowPositions[i] / sampleRate);
    if (truePeakAvailable)
        measures.maxTruePeakDbtp = linearToDecibels (truePeak);
    measures.maxSamplePeakDbfs = linearToDecibels (samplePeak);
    // A ratio needs both values: −1 dBTP over −14 LUFS gives 13 LU, while silence, or a missing
    // true peak, leaves it empty.
    if (measures.maxTruePeakDbtp && measures.integratedLufs)
        measures.peakToLoudnessRatioLu = *measures.maxTruePeakDbtp - *measures.integratedLufs;
    // Moved only now, because the windows above were built from this list; they hold their own
    // values and do not refer to it.
    measures.blockEnergies = std::move (blockEnergies);
    return measures;
}
} // namespace quarn::loudness
