#include "quarn/loudness/LoudnessBlockEnergies.h"

#include "quarn/dsp/LoudnessRules.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
    auto* self = this;
    const int none = 0;
    processChannels (&self, &samples, &none, &numberOfSamples, 1);
}

void LoudnessBlockEnergies::processChannels (LoudnessBlockEnergies* const* channels, const float* const* samples, const int* settleCounts,
                                             const int* processCounts, int count)
{
    // Each channel's filter is called as process and settle alone call it: once over the samples to
    // settle, then up to each block's end. Those calls end at different places in different
    // channels; the channels with samples left run side by side up to the nearest end of a call of
    // any of them, each going on with its own call's sum and state (processPartsOfSumsOfSquares).
    for (int first = 0; first < count; first += lanes)
    {
        const int n = std::min (lanes, count - first);
        int settleLeft[lanes], processLeft[lanes], callLeft[lanes];
        double callSums[lanes];
        const float* input[lanes];
        for (int l = 0; l < n; ++l)
        {
            settleLeft[l] = settleCounts[first + l];
            processLeft[l] = processCounts[first + l];
            input[l] = samples[first + l];
            callLeft[l] = 0;
            callSums[l] = 0.0;
        }
        for (;;)
        {
            int active[lanes], activeCount = 0, step = std::numeric_limits<int>::max();
            for (int l = 0; l < n; ++l)
            {
                if (callLeft[l] == 0) // the next call: the settling, or up to the block's end
                {
                    const auto& e = *channels[first + l];
                    callLeft[l] = settleLeft[l] > 0 ? settleLeft[l] : std::min (processLeft[l], e.samplesPerBlock - e.samplesInOpenBlock);
                    callSums[l] = 0.0;
                }
                if (callLeft[l] > 0)
                {
                    active[activeCount++] = l;
                    step = std::min (step, callLeft[l]);
                }
            }
            if (activeCount == 0)
                break;
            dsp::KWeightingFilter* filters[lanes];
            const float* inputs[lanes];
            double sums[lanes];
            bool callEnds[lanes];
            for (int a = 0; a < activeCount; ++a)
            {
                const int l = active[a];
                filters[a] = &channels[first + l]->filter;
                inputs[a] = input[l];
                sums[a] = callSums[l];
                callEnds[a] = callLeft[l] == step;
            }
            dsp::KWeightingFilter::processPartsOfSumsOfSquares (filters, inputs, activeCount, step, sums, callEnds);
            for (int a = 0; a < activeCount; ++a)
            {
                const int l = active[a];
                input[l] += step;
                callSums[l] = sums[a];
                callLeft[l] -= step;
                if (callLeft[l] > 0)
                    continue;
                if (settleLeft[l] > 0)
                {
                    settleLeft[l] = 0;
                    continue;
                }
                // A call of process ended: as there, its sum joins the open block.
                auto& e = *channels[first + l];
                const int length = std::min (processLeft[l], e.samplesPerBlock - e.samplesInOpenBlock);
                processLeft[l] -= length;
                e.openBlockSum += callSums[l];
                e.samplesInOpenBlock += length;
                if (e.samplesInOpenBlock == e.samplesPerBlock)
                {
                    e.energies.push_back (e.openBlockSum / e.samplesPerBlock);
                    e.openBlockSum = 0.0;
                    e.samplesInOpenBlock = 0;
                }
            }
        }
    }
}
} // namespace quarn::loudness
