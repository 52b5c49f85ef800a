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
    filter.processSumOfSquares (samples, numberOfSamples);
}

void LoudnessBlockEnergies::process (const float* samples, int numberOfSamples)
{
    auto* self = this;
    processChannels (&self, &samples, 1, numberOfSamples);
}

void LoudnessBlockEnergies::settleChannels (LoudnessBlockEnergies* const* channels, const float* const* samples, int count, int numberOfSamples) noexcept
{
    for (int first = 0; first < count; first += lanes)
    {
        const int n = std::min (lanes, count - first);
        dsp::KWeightingFilter* filters[lanes];
        double sums[lanes];
        for (int l = 0; l < n; ++l)
            filters[l] = &channels[first + l]->filter;
        dsp::KWeightingFilter::processSumsOfSquares (filters, samples + first, n, numberOfSamples, sums);
    }
}

void LoudnessBlockEnergies::processChannels (LoudnessBlockEnergies* const* channels, const float* const* samples, int count, int numberOfSamples)
{
    for (int first = 0; first < count; first += lanes)
    {
        // The channels' blocks lie alike (one rate, fed alike): each step ends where their open block does.
        const int n = std::min (lanes, count - first);
        auto* const* group = channels + first;
        dsp::KWeightingFilter* filters[lanes];
        const float* inputs[lanes];
        double sums[lanes];
        for (int l = 0; l < n; ++l)
        {
            filters[l] = &group[l]->filter;
            inputs[l] = samples[first + l];
        }
        for (int left = numberOfSamples; left > 0;)
        {
            const auto& lead = *group[0];
            const int step = std::min (left, lead.samplesPerBlock - lead.samplesInOpenBlock);
            dsp::KWeightingFilter::processSumsOfSquares (filters, inputs, n, step, sums);
            for (int l = 0; l < n; ++l)
            {
                auto& e = *group[l];
                e.openBlockSum += sums[l];
                e.samplesInOpenBlock += step;
                inputs[l] += step;
                if (e.samplesInOpenBlock == e.samplesPerBlock)
                {
                    e.energies.push_back (e.openBlockSum / e.samplesPerBlock);
                    e.openBlockSum = 0.0;
                    e.samplesInOpenBlock = 0;
                }
            }
            left -= step;
        }
    }
}
} // namespace quarn::loudness
