#pragma once

#include "quarn/dsp/KWeightingFilter.h"

#include <vector>

namespace quarn::loudness
{
/** The K-weighted mean square of one channel over consecutive 100 ms blocks: the unit from which
    the 400 ms momentary and 3 s short-term windows of BS.1770 and EBU R 128 are built (a window is
    the mean of its 4 or 30 blocks). A block that is not yet complete is kept open; the samples of
    an incomplete last block belong to no window and are left out, as the gating blocks require.

    For offline measurement: the list of block energies grows as blocks complete, so this is not for
    the audio thread. Threads: any one thread per object.
*/
class LoudnessBlockEnergies
{
public:
    /** Blocks of 100 ms at the sample rate in Hz (rounded to whole samples). */
    explicit LoudnessBlockEnergies (double sampleRate);

    /** Forgets all blocks and the filter state. */
    void reset() noexcept;

    /** Reserves room for the blocks of the given number of seconds. */
    void reserveSeconds (double seconds);

    /** K-weights numberOfSamples samples and appends every block they complete. */
    void process (const float* samples, int numberOfSamples);

    /** K-weights numberOfSamples samples that belong to no block: a pre-roll that brings the filter
        to the state it has at the first block's start (before the first process call only). */
    void settle (const float* samples, int numberOfSamples) noexcept;

    /** On each of count objects (one channel each, at one rate), settle (settleCounts[i] samples)
        and then process (processCounts[i] samples), all from samples[i] on, with the K-weighting of
        the channels run side by side (KWeightingFilter::processSumsOfSquares), whatever lies where
        in their blocks: every block energy as each object alone measures it. */
    static void processChannels (LoudnessBlockEnergies* const* channels, const float* const* samples, const int* settleCounts,
                                 const int* processCounts, int count);

    /** The mean squares of the completed blocks, in order. */
    const std::vector<double>& getBlockEnergies() const noexcept { return energies; }

    /** Samples in one 100 ms block. */
    int getSamplesPerBlock() const noexcept { return samplesPerBlock; }

private:
    /** Channels run side by side at most (the widest vector pass of the K-weighting). */
    static constexpr int lanes = 4;

    dsp::KWeightingFilter filter;
    const int samplesPerBlock;
    int samplesInOpenBlock = 0;
    double openBlockSum = 0.0;
    std::vector<double> energies;
};
} // namespace quarn::loudness
