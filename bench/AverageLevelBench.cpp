// The average-level meter alone (21 kHz low-pass and RMS, or K-weighting, low-pass and the loudness
// sum) for stereo and 5.1 at the four common rates, as realtime factors; and the dither's block
// conversion against its per-sample one.
#include <benchmark/benchmark.h>

#include "plugin/engine/AverageLevelFiltered.h"

#include <cmath>
#include <vector>

using namespace orvane;

namespace
{
constexpr int chunkSize = 1024;

// Noise at −12 dBFS on every channel, different per channel.
juce::AudioBuffer<float> makeNoise (int channels, int samples)
{
    juce::AudioBuffer<float> signal (channels, samples);
    juce::Random random (7);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            signal.setSample (c, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));
    return signal;
}

// Args: channels (2 or 6), sample rate, algorithm (0 RMS, 1 ITU-R BS.1770-1).
void AverageLevel (benchmark::State& state)
{
    const int channels = (int)state.range (0);
    const double sampleRate = (double)state.range (1);
    AverageLevelFiltered meter (channels, sampleRate, chunkSize, (int)state.range (2));

    const auto signal = makeNoise (channels, chunkSize * 16);
    juce::AudioBuffer<float> chunk (channels, chunkSize);
    int position = 0;
    for (auto _ : state)
    {
        for (int c = 0; c < channels; ++c)
            chunk.copyFrom (c, 0, signal, c, position, chunkSize);
        position = (position + chunkSize) % signal.getNumSamples();
        meter.copyFromBuffer (chunk, chunkSize);
        benchmark::DoNotOptimize (meter.getLevel (0));
    }
    state.counters["realtime"] = benchmark::Counter ((double)state.iterations() * chunkSize / sampleRate, benchmark::Counter::kIsRate);
}

// One channel's chunk of 1024 doubles through the dither: 0, sample by sample; 1, as one block.
void DitherChunk (benchmark::State& state)
{
    quarn::dsp::Dither dither;
    dither.initialise (1, 24, 0.5);
    std::vector<double> input (chunkSize);
    std::vector<float> output (chunkSize);
    for (int n = 0; n < chunkSize; ++n)
        input[(size_t)n] = 0.3 * std::sin (0.01 * n);
    const bool block = state.range (0) != 0;
    for (auto _ : state)
    {
        if (block)
            dither.ditherBlock (0, input.data(), output.data(), chunkSize);
        else
            for (int n = 0; n < chunkSize; ++n)
                output[(size_t)n] = dither.dither (0, input[(size_t)n]);
        benchmark::DoNotOptimize (output.data());
    }
}

void averageLevelArguments (benchmark::internal::Benchmark* benchmark)
{
    for (int channels : {2, 6})
        for (int rate : {44100, 48000, 96000, 192000})
            for (int algorithm : {0, 1})
                benchmark->Args ({channels, rate, algorithm});
}
} // namespace

BENCHMARK (DitherChunk)->Arg (0)->Arg (1)->ArgName ("block")->Unit (benchmark::kMicrosecond);
BENCHMARK (AverageLevel)->Apply (averageLevelArguments)->ArgNames ({"channels", "rate", "itu"})->Unit (benchmark::kMicrosecond);
