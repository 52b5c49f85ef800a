/*
 * Cuts one channel's sample stream into blocks of equal length and lists the K-weighted mean
 * square of each. The filter and the open block's sum carry over between process calls, so the
 * caller may split the stream anywhere.
 */
#include "quarn/loudness/LoudnessBlockEnergies.h"

#include "quarn/dsp/LoudnessRules.h"

#include <algorithm>
#include <cmath>

namespace quarn::loudness
{
namespace
{
constexpr double blocksPerSecond = dsp::LoudnessRules::blocksPerSecond;
}

// At least one sample per block: with 0, process would take nothing on each pass and never end.
LoudnessBlockEnergies::LoudnessBlockEnergies (double sampleRate) :
    filter (sampleRate),
    samplesPerBlock (std::max (1, (int)std::lround (sampleRate / blocksPerSecond)))
{
}

void LoudnessBlockEnergies::reset() noexcept
{
    filter.reset();
    samplesInOpenBlock = 0;
    openBlockSum = 0.0;
    energies.clear();
}

void LoudnessBlockEnergies::reserveSeconds (double seconds)
{
    if (seconds > 0.0)
        energies.reserve ((size_t)(seconds * blocksPerSecond) + 1);
}

void LoudnessBlockEnergies::settle (const float* samples, int numberOfSamples) noexcept
{
    // The returned sum is dropped on purpose; only the filter's state should move on.
    filter.processSumOfSquares (samples, numberOfSamples);
}

void LoudnessBlockEnergies::process (const float* samples, int numberOfSamples)
{
    while (numberOfSamples > 0)
    {
        // With 4800 samples per block, 4000 open and 1000 arriving, the first pass takes 800 and
        // closes the block, the second opens the next with 200.
        const int count = std::min (numberOfSamples, samplesPerBlock - samplesInOpenBlock);
        openBlockSum += filter.processSumOfSquares (samples, count);
        samplesInOpenBlock += count;
        samples += count;
        numberOfSamples -= count;

        if (samplesInOpenBlock == samplesPerBlock)
        {
            energies.push_back (openBlockSum / samplesPerBlock);
            openBlockSum = 0.0;
            samplesInOpenBlock = 0;
        }
    }
}
} // namespace quarn::loudness
