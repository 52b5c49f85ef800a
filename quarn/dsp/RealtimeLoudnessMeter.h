#pragma once

#include "quarn/dsp/KWeightingFilter.h"
#include "quarn/dsp/LoudnessRules.h"

#include <cstdint>
#include <vector>

namespace quarn::dsp
{
/** Loudness for the audio thread: momentary (400 ms) and short-term (3 s) loudness, integrated
    loudness with the gating of EBU R 128, loudness range after EBU Tech 3342, their maxima, the
    maximum true peak and the peak-to-loudness ratio, over a session of any length in fixed memory.

    The K-weighted channels are summed with their BS.1770 weights into 100 ms blocks; the momentary
    and short-term windows are the means of the last 4 and 30 blocks, one window every 100 ms. Gating
    and range come from histograms of 0.01 dB bins from −70 to +30 LUFS (louder values count in the
    top bin): the integrated histogram keeps each bin's exact energy sum, so only the blocks within
    one bin of the relative gate are classed by their bin; the range takes a short-term window every
    second (overlapping by 2 s) and reads its percentiles at the bins' centres.

    Threads: prepare on the preparing thread (it allocates); reset, process, noteTruePeak and
    getReadings on the audio thread (no allocation, lock or system call).
*/
class RealtimeLoudnessMeter
{
public:
    /** What the meter read; a value that does not exist yet (the momentary loudness before 400 ms,
        the integrated loudness of silence) is NaN. Loudness in LUFS, range and PLR in LU, true peak in dBTP;
        the momentary and short-term loudness of digital silence are minus infinity. */
    struct Readings
    {
        float momentaryLufs, shortTermLufs, integratedLufs, loudnessRangeLu;
        float maxMomentaryLufs, maxShortTermLufs, maxTruePeakDbtp, peakToLoudnessRatioLu;
    };

    static constexpr double histogramLowestLufs = -70.0, histogramHighestLufs = 30.0, histogramBinWidthLu = 0.01;

    RealtimeLoudnessMeter();
    ~RealtimeLoudnessMeter();

    /** Allocates everything for the channel weights (one per channel: 1 for the front channels,
        1.41 for the surrounds, 0 for the LFE) at the sample rate in Hz, and resets. Preparing thread. */
    void prepare (const std::vector<double>& channelWeights, double sampleRate);

    /** Starts a new integration: forgets all windows, histograms, maxima and the filters' state. Audio thread. */
    void reset() noexcept;

    /** Measures numberOfSamples samples of every prepared channel (channels[c] for c below the
        prepared count). A non-finite sample makes its channel's stretch silence and restarts that
        channel's filter, so that one bad sample cannot silence the meter for good. Audio thread. */
    void process (const float* const* channels, int numberOfSamples) noexcept;

    /** Takes a true-peak reading (linear, 1.0 = full scale) into the maximum true peak. Audio thread. */
    void noteTruePeak (float linearPeak) noexcept;

    /** The readings after the last completed 100 ms block. Audio thread. */
    const Readings& getReadings() const noexcept { return readings; }

    /** The number of prepared channels. */
    int getNumberOfChannels() const noexcept { return (int)weights.size(); }
    /** Completed 100 ms blocks since the last reset. */
    std::uint64_t getNumberOfBlocks() const noexcept { return blocksCompleted; }

private:
    void completeBlock() noexcept;
    void addToHistograms (double momentaryEnergy, double shortTermEnergy, bool takeShortTerm) noexcept;
    void updateIntegrated() noexcept;
    void updateRange() noexcept;
    int binOf (double lufs) const noexcept;
    double binCentreLufs (int bin) const noexcept;
    void clearReadings() noexcept;

    static constexpr int blocksPerMomentaryWindow = LoudnessRules::blocksPerMomentaryWindow, blocksPerShortTermWindow = LoudnessRules::blocksPerShortTermWindow,
                         blocksBetweenRangeWindows = LoudnessRules::blocksBetweenRangeWindows;

    std::vector<double> weights;
    std::vector<KWeightingFilter> filters;
    /** The filters, and per channel the samples and the sum of one piece, for the filters' side-by-side run. */
    std::vector<KWeightingFilter*> filterPointers;
    std::vector<const float*> pieceInputs;
    std::vector<double> pieceSums;
    std::vector<double> openBlockSums;
    int samplesPerBlock = 4800;
    int samplesInOpenBlock = 0;

    /** The last 30 block energies (channel-weighted mean squares), oldest overwritten. */
    double recentBlocks[blocksPerShortTermWindow] = {};
    int nextBlockSlot = 0;
    std::uint64_t blocksCompleted = 0;

    /** The lowest and highest bin a histogram has taken a value in since the reset (lowest above
        highest while it is empty): the gated sums read only these. */
    struct FilledBins
    {
        int lowest = 0, highest = -1;
        void include (int bin) noexcept
        {
            lowest = bin < lowest ? bin : lowest;
            highest = bin > highest ? bin : highest;
        }
    };

    std::vector<std::uint64_t> integratedCounts;
    std::vector<double> integratedEnergySums;
    std::uint64_t integratedCount = 0;
    double integratedEnergySum = 0.0;
    FilledBins integratedBins;

    std::vector<std::uint64_t> rangeCounts;
    std::uint64_t rangeCount = 0;
    FilledBins rangeBins;
    double rangeEnergySum = 0.0;

    float maxTruePeakLinear = -1.0f;
    Readings readings{};
};
} // namespace quarn::dsp
