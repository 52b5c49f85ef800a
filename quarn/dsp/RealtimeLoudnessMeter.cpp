/*
 * Turns incoming audio into loudness readings that are renewed each time a block fills. process
 * adds the filtered channels' squares to the open block; completeBlock then stores the weighted
 * energy in a ring, averages the newest blocks into windows and hands these to addToHistograms.
 * Windows above the absolute gate are counted in histograms, from which updateIntegrated and
 * updateRange derive the gated readings, so a long session costs no more memory than a short one.
 * True peaks arrive separately through noteTruePeak and meet the integrated loudness in the
 * peak-to-loudness ratio. prepare sizes all the storage, so it has to run before channels can be
 * measured.
 */
#include "quarn/dsp/RealtimeLoudnessMeter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quarn::dsp
{
namespace
{
constexpr double blocksPerSecond = LoudnessRules::blocksPerSecond;
constexpr double absoluteGateLufs = LoudnessRules::integratedAbsoluteGateLufs;
static_assert (LoudnessRules::rangeAbsoluteGateLufs == absoluteGateLufs, "one histogram serves both absolute gates");
constexpr double integratedRelativeGateLu = LoudnessRules::integratedRelativeGateLu;
constexpr double rangeRelativeGateLu = LoudnessRules::rangeRelativeGateLu;
constexpr double rangeLowPercentile = LoudnessRules::rangeLowPercentile, rangeHighPercentile = LoudnessRules::rangeHighPercentile;

// Marks a reading that does not exist yet. NaN equals nothing, itself included, so it is tested
// with std::isnan.
constexpr float none = std::numeric_limits<float>::quiet_NaN();

double energyToLufs (double energy) noexcept
{
    return LoudnessRules::energyToLufs (energy);
}

double lufsToEnergy (double lufs) noexcept
{
    return LoudnessRules::lufsToEnergy (lufs);
}

int numberOfBins() noexcept
{
    // The bin width 0.01 has no exact binary form, so the quotient is rounded rather than
    // truncated, which could lose a bin: (30 + 70) / 0.01 gives 10000.
    return (int)std::lround ((RealtimeLoudnessMeter::histogramHighestLufs - RealtimeLoudnessMeter::histogramLowestLufs) / RealtimeLoudnessMeter::histogramBinWidthLu);
}

float maxOf (float stored, double value) noexcept
{
    // The first value replaces NaN whatever it is, even minus infinity; later ones have to be
    // larger.
    return std::isnan (stored) || value > (double)stored ? (float)value : stored;
}
} // namespace

RealtimeLoudnessMeter::RealtimeLoudnessMeter()
{
    // Without this, readings taken before prepare would be the zeros of the member's initialiser
    // instead of NaN.
    clearReadings();
}

RealtimeLoudnessMeter::~RealtimeLoudnessMeter() = default;

void RealtimeLoudnessMeter::prepare (const std::vector<double>& channelWeights, double sampleRate)
{
    weights = channelWeights;
    filters.assign (weights.size(), KWeightingFilter (sampleRate));
    // The pointers refer to elements of filters, so they are rebuilt whenever that vector is
    // assigned and would dangle if it were resized elsewhere.
    filterPointers.clear();
    for (auto& filter : filters)
        filterPointers.push_back (&filter);
    pieceInputs.assign (weights.size(), nullptr);
    pieceSums.assign (weights.size(), 0.0);
    openBlockSums.assign (weights.size(), 0.0);
    // At least one sample, so that process always moves forward. Rates that do not divide evenly
    // are rounded: 48000 Hz gives 4800 samples, 11025 Hz gives 1103.
    samplesPerBlock = std::max (1, (int)std::lround (sampleRate / blocksPerSecond));
    integratedCounts.assign ((size_t)numberOfBins(), 0);
    integratedEnergySums.assign ((size_t)numberOfBins(), 0.0);
    rangeCounts.assign ((size_t)numberOfBins(), 0);
    reset();
}

void RealtimeLoudnessMeter::reset() noexcept
{
    for (auto& filter : filters)
        filter.reset();
    std::fill (openBlockSums.begin(), openBlockSums.end(), 0.0);
    samplesInOpenBlock = 0;
    std::fill (std::begin (recentBlocks), std::end (recentBlocks), 0.0);
    nextBlockSlot = 0;
    blocksCompleted = 0;
    std::fill (integratedCounts.begin(), integratedCounts.end(), 0);
    std::fill (integratedEnergySums.begin(), integratedEnergySums.end(), 0.0);
    integratedCount = 0;
    integratedEnergySum = 0.0;
    // Lowest above highest means empty: the first include sets both ends to its bin.
    integratedBins = {(int)integratedCounts.size(), -1};
    std::fill (rangeCounts.begin(), rangeCounts.end(), 0);
    rangeBins = {(int)rangeCounts.size(), -1};
    rangeCount = 0;
    rangeEnergySum = 0.0;
    // Below any magnitude, so that a first peak of 0 is still taken and reads as minus infinity.
    maxTruePeakLinear = -1.0f;
    clearReadings();
}

void RealtimeLoudnessMeter::clearReadings() noexcept
{
    readings = {none, none, none, none, none, none, none, none};
}

void RealtimeLoudnessMeter::process (const float* const* channels, int numberOfSamples) noexcept
{
    const auto numberOfChannels = weights.size();
    int done = 0;
    while (done < numberOfSamples)
    {
        // A piece ends at the block boundary at the latest. With 4700 of 4800 samples in the open
        // block, a call with 512 samples is split into 100, which complete the block, and 412 for
        // the next.
        const int piece = std::min (numberOfSamples - done, samplesPerBlock - samplesInOpenBlock);
        // The channels' filters run side by side; each channel's sum and state are its own.
        for (size_t c = 0; c < numberOfChannels; ++c)
            pieceInputs[c] = channels[c] + done;
        KWeightingFilter::processSumsOfSquares (filterPointers.data(), pieceInputs.data(), (int)numberOfChannels, piece,
                                                pieceSums.data());
        for (size_t c = 0; c < numberOfChannels; ++c)
        {
            const double sum = pieceSums[c];
            // A non-finite sum would stay in the block and its windows, so the piece is dropped
            // for this channel alone. Its samples still count towards the block's length and hence
            // act as silence.
            if (std::isfinite (sum))
                openBlockSums[c] += sum;
            else
                filters[c].reset();
        }
        samplesInOpenBlock += piece;
        done += piece;
        if (samplesInOpenBlock == samplesPerBlock)
            completeBlock();
    }
}

void RealtimeLoudnessMeter::noteTruePeak (float linearPeak) noexcept
{
    // Written as a negation so that NaN is turned away as well as peaks that are no higher.
    if (!(linearPeak > maxTruePeakLinear))
        return;
    maxTruePeakLinear = linearPeak;
    readings.maxTruePeakDbtp = linearPeak > 0.0f ? 20.0f * std::log10 (linearPeak)
                                                 : -std::numeric_limits<float>::infinity();
    // The ratio needs both values, which can arrive in either order, so updateIntegrated renews it
    // too.
    if (!std::isnan (readings.integratedLufs))
        readings.peakToLoudnessRatioLu = readings.maxTruePeakDbtp - readings.integratedLufs;
}

void RealtimeLoudnessMeter::completeBlock() noexcept
{
    double energy = 0.0;
    for (size_t c = 0; c < weights.size(); ++c)
    {
        // Dividing by the block's length makes each channel's sum a mean square before it is
        // weighted.
        energy += weights[c] * openBlockSums[c] / (double)samplesPerBlock;
        openBlockSums[c] = 0.0;
    }
    samplesInOpenBlock = 0;

    recentBlocks[nextBlockSlot] = energy;
    nextBlockSlot = (nextBlockSlot + 1) % blocksPerShortTermWindow;
    ++blocksCompleted;

    // Each window summed afresh from its blocks: a running sum would leave rounding residue in the
    // silence after a loud passage.
    const auto windowEnergy = [this] (int blocks)
    {
        double sum = 0.0;
        // nextBlockSlot has already moved on, so i = 1 is the block just stored. Adding the ring's
        // length keeps the index from going negative: slot 0 with i = 1 reads slot 29.
        for (int i = 1; i <= blocks; ++i)
            sum += recentBlocks[(nextBlockSlot - i + blocksPerShortTermWindow) % blocksPerShortTermWindow];
        return sum / (double)blocks;
    };

    // An energy is never negative, so -1 stands for a window that is not full yet and fails the
    // absolute gate in addToHistograms.
    double momentary = -1.0, shortTerm = -1.0;
    if (blocksCompleted >= (std::uint64_t)blocksPerMomentaryWindow)
    {
        momentary = windowEnergy (blocksPerMomentaryWindow);
        readings.momentaryLufs = (float)energyToLufs (momentary);
        readings.maxMomentaryLufs = maxOf (readings.maxMomentaryLufs, readings.momentaryLufs);
    }
    const bool hasShortTerm = blocksCompleted >= (std::uint64_t)blocksPerShortTermWindow;
    if (hasShortTerm)
    {
        shortTerm = windowEnergy (blocksPerShortTermWindow);
        readings.shortTermLufs = (float)energyToLufs (shortTerm);
        readings.maxShortTermLufs = maxOf (readings.maxShortTermLufs, readings.shortTermLufs);
    }
    // hasShortTerm is tested first because the unsigned subtraction would wrap while fewer blocks
    // are complete. With one window a second, blocks 30, 40, 50 and so on are taken.
    const bool takeShortTerm = hasShortTerm && (blocksCompleted - blocksPerShortTermWindow) % blocksBetweenRangeWindows == 0;
    addToHistograms (momentary, shortTerm, takeShortTerm);
}

int RealtimeLoudnessMeter::binOf (double lufs) const noexcept
{
    const double position = std::floor ((lufs - histogramLowestLufs) / histogramBinWidthLu);
    // Clamped while still a double, since converting an infinite or too large value to int is
    // undefined. -22.996 LUFS lies at position 4700.4 and goes to bin 4700.
    return (int)std::clamp (position, 0.0, (double)(integratedCounts.size() - 1));
}

double RealtimeLoudnessMeter::binCentreLufs (int bin) const noexcept
{
    return histogramLowestLufs + ((double)bin + 0.5) * histogramBinWidthLu;
}

void RealtimeLoudnessMeter::addToHistograms (double momentaryEnergy, double shortTermEnergy, bool takeShortTerm) noexcept
{
    // Gating compares energies, which spares the logarithm for windows that fail; a window exactly
    // at the gate is left out.
    const double absoluteGate = lufsToEnergy (absoluteGateLufs);
    if (momentaryEnergy > absoluteGate)
    {
        const int bin = binOf (energyToLufs (momentaryEnergy));
        integratedBins.include (bin);
        ++integratedCounts[(size_t)bin];
        integratedEnergySums[(size_t)bin] += momentaryEnergy;
        ++integratedCount;
        integratedEnergySum += momentaryEnergy;
        updateIntegrated();
    }
    if (takeShortTerm && shortTermEnergy > absoluteGate)
    {
        const int bin = binOf (energyToLufs (shortTermEnergy));
        rangeBins.include (bin);
        ++rangeCounts[(size_t)bin];
        ++rangeCount;
        rangeEnergySum += shortTermEnergy;
        updateRange();
    }
}

void RealtimeLoudnessMeter::updateIntegrated() noexcept
{
    // The blocks above the relative gate: the bins above the gate's bin whole, the gate's own bin
    // when its centre lies above the gate.
    const double mean = integratedEnergySum / (double)integratedCount;
    // The mean covers every window past the absolute gate, so the relative gate moves as the
    // session goes on and the sum below it has to be redone each time.
    const double gateLufs = energyToLufs (mean) + integratedRelativeGateLu;
    int first = 0;
    if (gateLufs > histogramLowestLufs)
    {
        first = binOf (gateLufs);
        // A gate at -32.996 LUFS falls in bin 3700, whose centre -32.995 lies above it, so the bin
        // counts; at -32.993 counting starts with bin 3701.
        if (!(binCentreLufs (first) > gateLufs))
            ++first;
    }
    // Bins outside the filled ones hold zeros, which leave the sums as they are.
    double sum = 0.0;
    std::uint64_t count = 0;
    for (int b = std::max (first, integratedBins.lowest); b <= integratedBins.highest; ++b)
    {
        sum += integratedEnergySums[(size_t)b];
        count += integratedCounts[(size_t)b];
    }
    // Possible when the gate lies at or above the top bin's centre: first is then one past the
    // last bin, and the previous reading stays.
    if (count == 0)
        return;
    readings.integratedLufs = (float)energyToLufs (sum / (double)count);
    if (!std::isnan (readings.maxTruePeakDbtp))
        readings.peakToLoudnessRatioLu = readings.maxTruePeakDbtp - readings.integratedLufs;
}

void RealtimeLoudnessMeter::updateRange() noexcept
{
    // The gate needs only the mean energy, so the range keeps one total and no sums per bin.
    const double mean = rangeEnergySum / (double)rangeCount;
    const double gateLufs = energyToLufs (mean) + rangeRelativeGateLu;
    int first = 0;
    if (gateLufs > histogramLowestLufs)
    {
        first = binOf (gateLufs);
        if (!(binCentreLufs (first) > gateLufs))
            ++first;
    }
    // Empty bins count nothing: only the filled ones are read.
    first = std::max (first, rangeBins.lowest);
    const int bins = rangeBins.highest + 1;
    std::uint64_t count = 0;
    for (int b = first; b < bins; ++b)
        count += rangeCounts[(size_t)b];
    if (count == 0)
        return;

    // Nearest rank of the 10th and 95th percentiles among the gated windows, in ascending order.
    const auto lowRank = (std::uint64_t)std::llround ((double)(count - 1) * rangeLowPercentile);
    // Ranks count from zero: 21 windows give ranks 2 and 19, the third and the twentieth in
    // ascending order.
    const auto highRank = (std::uint64_t)std::llround ((double)(count - 1) * rangeHighPercentile);
    int lowBin = -1, highBin = -1;
    std::uint64_t below = 0;
    for (int b = first; b < bins && highBin < 0; ++b)
    {
        // A rank lies in the first bin where the running count exceeds it. Both ranks are below
        // count and the low one is not above the high one, so both bins are set when the loop
        // ends.
        below += rangeCounts[(size_t)b];
        if (lowBin < 0 && below > lowRank)
            lowBin = b;
        if (below > highRank)
            highBin = b;
    }
    // A difference of centres moves in steps of the bin width and is 0 when both ranks share a
    // bin, as with a single window.
    readings.loudnessRangeLu = (float)(binCentreLufs (highBin) - binCentreLufs (lowBin));
}
} // namespace quarn::dsp
