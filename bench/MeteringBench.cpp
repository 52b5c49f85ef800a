// The per-chunk metering work of the processor (average-level meter, true-peak meter, sample
// peak, RMS, overflows, correlation and the ballistics) for stereo and 5.1 at the four common
// rates, as realtime factors, plus the cost of preparing (FFTW planning) and a reference run of the
// true-peak meter that transforms the zero-stuffed chunk at the up-sampled size.
#include <benchmark/benchmark.h>

#include "plugin/OrvaneAudioProcessor.h"
#include "quarn/dsp/ChannelWeights.h"
#include "quarn/dsp/RealtimeLoudnessMeter.h"

#include <chrono>

using namespace orvane;

namespace
{
constexpr int chunkSize = 1024;

const OrvaneBuildVariant& variantFor (int channels)
{
    return channels == 2 ? OrvaneBuildVariant::stereo() : OrvaneBuildVariant::surround();
}

// One second of noise at −12 dBFS on every channel, different per channel.
juce::AudioBuffer<float> makeSignal (int channels, int samples)
{
    juce::AudioBuffer<float> signal (channels, samples);
    juce::Random random (42);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            signal.setSample (c, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));
    return signal;
}

void prepare (OrvaneAudioProcessor& processor, double sampleRate)
{
    processor.setRateAndBufferSizeDetails (sampleRate, chunkSize);
    processor.prepareToPlay (sampleRate, chunkSize);
}

// Args: channels (2 or 6), sample rate, algorithm (0 RMS, 1 ITU-R BS.1770-1).
void ChunkMetering (benchmark::State& state)
{
    const int channels = (int)state.range (0);
    const double sampleRate = (double)state.range (1);
    OrvaneAudioProcessor processor (variantFor (channels));
    prepare (processor, sampleRate);
    processor.setAverageAlgorithm ((int)state.range (2));

    const auto signal = makeSignal (channels, (int)sampleRate);
    juce::AudioBuffer<float> block (channels, chunkSize);
    juce::MidiBuffer midi;
    int position = 0;

    for (auto _ : state)
    {
        if (position + chunkSize > signal.getNumSamples())
            position = 0;
        for (int c = 0; c < channels; ++c)
            block.copyFrom (c, 0, signal, c, position, chunkSize);
        position += chunkSize;
        processor.processBlock (block, midi); // one block of 1024 samples: exactly one measured chunk
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    // Seconds of audio per second of work: the realtime factor.
    state.counters["realtime"] = benchmark::Counter ((double)state.iterations() * chunkSize / sampleRate, benchmark::Counter::kIsRate);
}

// The loudness meter alone on one chunk of 1024 samples, as the processor runs it beside the rest of
// ChunkMetering (which includes it): the share of the chunk's cost the loudness takes.
void LoudnessChunk (benchmark::State& state)
{
    const int channels = (int)state.range (0);
    const double sampleRate = (double)state.range (1);
    quarn::dsp::RealtimeLoudnessMeter meter;
    meter.prepare (quarn::dsp::ChannelWeights::forChannelCount (channels), sampleRate);
    const auto signal = makeSignal (channels, (int)sampleRate);
    int position = 0;

    for (auto _ : state)
    {
        if (position + chunkSize > signal.getNumSamples())
            position = 0;
        const float* pointers[6];
        for (int c = 0; c < channels; ++c)
            pointers[c] = signal.getReadPointer (c, position);
        position += chunkSize;
        meter.process (pointers, chunkSize);
        meter.noteTruePeak (0.5f);
        benchmark::DoNotOptimize (meter.getReadings());
    }
    state.counters["realtime"] = benchmark::Counter ((double)state.iterations() * chunkSize / sampleRate, benchmark::Counter::kIsRate);
}

// The first prepare of a process plans every FFT with the measuring planner; later ones reuse the
// plans FFTW remembers within the process. Run once; it measures a first prepare only when no other
// benchmark has prepared before it (e.g. --benchmark_filter='FirstPrepare|ChunkMetering').
void FirstPrepare (benchmark::State& state)
{
    for (auto _ : state)
    {
        OrvaneAudioProcessor processor (OrvaneBuildVariant::surround());
        processor.setRateAndBufferSizeDetails (48000.0, chunkSize);
        const auto start = std::chrono::steady_clock::now();
        processor.prepareToPlay (48000.0, chunkSize);
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }
}

void LaterPrepare (benchmark::State& state)
{
    OrvaneAudioProcessor processor (variantFor ((int)state.range (0)));
    for (auto _ : state)
        prepare (processor, (double)state.range (1));
}

// The true peak computed the plain way: the chunk zero-stuffed into the up-sampled buffer and
// convolved by transforms of the full up-sampled size.
struct StuffedTruePeak : quarn::dsp::FIRFilterBox
{
    StuffedTruePeak (int channels, int factor) :
        FIRFilterBox (channels, chunkSize * factor), upsamplingFactor (factor)
    {
        designLowPassKernel (0.5 / factor);
    }

    float measure (const juce::AudioBuffer<float>& chunk) noexcept
    {
        float peak = 0.0f;
        sampleBuffer.clear();
        for (int c = 0; c < numberOfChannels; ++c)
        {
            float* stuffed = sampleBuffer.getWritePointer (c);
            for (int j = 0; j < chunkSize; ++j)
                stuffed[j * upsamplingFactor] = chunk.getSample (c, j);
            convolveWithKernel (c, (float)upsamplingFactor);
            const auto range = juce::FloatVectorOperations::findMinAndMax (sampleBuffer.getReadPointer (c), bufferSize);
            peak = juce::jmax (peak, -range.getStart(), range.getEnd());
        }
        return peak;
    }

    const int upsamplingFactor;
};

template <typename Meter>
void runTruePeak (benchmark::State& state, Meter& meter, int channels, double sampleRate)
{
    const auto signal = makeSignal (channels, chunkSize * 16);
    juce::AudioBuffer<float> chunk (channels, chunkSize);
    int position = 0;
    for (auto _ : state)
    {
        for (int c = 0; c < channels; ++c)
            chunk.copyFrom (c, 0, signal, c, position, chunkSize);
        position = (position + chunkSize) % signal.getNumSamples();
        if constexpr (std::is_same_v<Meter, StuffedTruePeak>)
            benchmark::DoNotOptimize (meter.measure (chunk));
        else
        {
            meter.copyFromBuffer (chunk, chunkSize);
            benchmark::DoNotOptimize (meter.getLevel (0));
        }
    }
    state.counters["realtime"] = benchmark::Counter ((double)state.iterations() * chunkSize / sampleRate, benchmark::Counter::kIsRate);
}

void TruePeakTiled (benchmark::State& state)
{
    const int channels = (int)state.range (0);
    const double rate = (double)state.range (1);
    quarn::dsp::TruePeakMeter meter (channels, chunkSize, quarn::dsp::TruePeakMeter::getUpsamplingFactorForSampleRate (rate));
    runTruePeak (state, meter, channels, rate);
}

void TruePeakStuffedReference (benchmark::State& state)
{
    const int channels = (int)state.range (0);
    const double rate = (double)state.range (1);
    StuffedTruePeak meter (channels, quarn::dsp::TruePeakMeter::getUpsamplingFactorForSampleRate (rate));
    runTruePeak (state, meter, channels, rate);
}

void rateArguments (benchmark::internal::Benchmark* benchmark, bool withAlgorithms)
{
    for (int channels : {2, 6})
        for (int rate : {44100, 48000, 96000, 192000})
            for (int algorithm : {0, 1})
                if (withAlgorithms || algorithm == 0)
                    benchmark->Args (withAlgorithms ? std::vector<int64_t>{channels, rate, algorithm} : std::vector<int64_t>{channels, rate});
}
} // namespace

BENCHMARK (FirstPrepare)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (LaterPrepare)->Args ({2, 48000})->Args ({6, 48000})->Unit (benchmark::kMillisecond);
BENCHMARK (ChunkMetering)->Apply ([] (auto* b)
                                  { rateArguments (b, true); }) -> ArgNames ({"channels", "rate", "itu"}) -> Unit (benchmark::kMicrosecond);
BENCHMARK (LoudnessChunk)->Args ({2, 48000})->Args ({6, 48000})->Args ({2, 192000})->Args ({6, 192000})->ArgNames ({"channels", "rate"})->Unit (benchmark::kMicrosecond);
BENCHMARK (TruePeakTiled)->Apply ([] (auto* b)
                                  { rateArguments (b, false); }) -> ArgNames ({"channels", "rate"}) -> Unit (benchmark::kMicrosecond);
BENCHMARK (TruePeakStuffedReference)->Apply ([] (auto* b)
                                             { rateArguments (b, false); }) -> ArgNames ({"channels", "rate"}) -> Unit (benchmark::kMicrosecond);
