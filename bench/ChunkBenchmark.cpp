// The per-chunk work of the processor at 48 kHz: host blocks of 512 samples through the ring buffer,
// every completed chunk of 1024 samples measured. "realtime" is seconds of audio per second of work.
#include <benchmark/benchmark.h>
#include "plugin/OrvaneAudioProcessor.h"

using namespace orvane;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

void processBlocks (benchmark::State& state, const OrvaneBuildVariant& variant)
{
    OrvaneAudioProcessor processor (variant);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    const int channels = processor.getTotalNumInputChannels();
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::Random random (1);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < blockSize; ++i)
            block.setSample (c, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    const double secondsOfAudio = (double)state.iterations() * blockSize / sampleRate;
    state.counters["realtime"] = benchmark::Counter (secondsOfAudio, benchmark::Counter::kIsRate);
    state.counters["channels"] = channels;
    processor.releaseResources();
}

void stereoAt48kHz (benchmark::State& state)
{
    processBlocks (state, OrvaneBuildVariant::stereo());
}

void fivePointOneAt48kHz (benchmark::State& state)
{
    processBlocks (state, OrvaneBuildVariant::surround());
}
} // namespace

BENCHMARK (stereoAt48kHz);
BENCHMARK (fivePointOneAt48kHz);
