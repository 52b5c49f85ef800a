// The loudness of a 10-minute stereo 48 kHz file (24-bit WAV, generated once per run), side by side:
// libebur128 (integrated loudness, loudness range and true peak: EBUR128_MODE_I | LRA | TRUE_PEAK)
// fed by the same reader, and orvane-validate's measurement of the file (read by offset in pieces on
// every core), plus the same measures on one thread.
// "realtime" is seconds of audio per second of wall-clock time. ORVANE_BENCH_FILE names another
// WAV file to measure instead (bench/loudness-formats.sh gives it the file it times the tool on).
#include <benchmark/benchmark.h>

#include "quarn/dsp/FftwRunner.h"
#include "quarn/loudness/LoudnessMeter.h"
#include "tools/orvane-validate/LoudnessFileMeasurement.h"

#include <ebur128.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double generatedSeconds = 600.0;
// 32768 frames are about 0.68 s at 48 kHz. Both single-threaded benchmarks read in pieces of this
// size, so their reading costs compare directly.
constexpr int framesPerRead = 1 << 15;

/** Programme-like stereo: noise and decaying tones whose level changes every few seconds (or the
    stereo 48 kHz WAV file ORVANE_BENCH_FILE names). */
const juce::File& programmeFile()
{
    // The lambda runs on the first call only; later calls return the same file, so the benchmarks
    // all measure one programme.
    static const juce::File file = []
    {
        // An unset or empty variable falls through to generating the file.
        if (const char* given = std::getenv ("ORVANE_BENCH_FILE"); given != nullptr && *given != 0)
            return juce::File (given);
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orvane-loudness-bench-" + juce::String (juce::Time::currentTimeMillis()));
        folder.createDirectory();
        const auto wav = folder.getChildFile ("programme-10min-48k.wav");
        juce::WavAudioFormat format;
        // The writer takes ownership of the released stream. It is destroyed when the lambda
        // returns, which completes the WAV header before a reader opens the file.
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (wav.createOutputStream().release(), sampleRate, 2, 24, {}, 0));
        std::mt19937 random (7);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
        juce::AudioBuffer<float> block (2, 48000);
        // The filter state in low lives outside the loop over seconds, so the noise runs on
        // without a jump from one block to the next.
        float level = 0.1f, low[2] = {};
        for (int second = 0; second < (int)generatedSeconds; ++second)
        {
            // Every third second draws a new level between -30 and -10 dB, so that the loudness
            // range has changes to measure. A draw of 0 gives -20 dB, a factor of 0.1.
            if (second % 3 == 0)
                level = std::pow (10.0f, (-30.0f + 20.0f * (uniform (random) * 0.5f + 0.5f)) / 20.0f);
            // The tone lies within four octaves, 110 to 1760 Hz; a draw of 0 gives 440 Hz.
            const float frequency = 110.0f * std::pow (2.0f, 4.0f * (uniform (random) * 0.5f + 0.5f));
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block.getNumSamples(); ++i)
                {
                    // One-pole low-pass: each sample moves 5% of the way to a new random value,
                    // which puts the cutoff near 390 Hz. Each channel draws its own values, so the
                    // noise differs between left and right while the tone is shared.
                    low[c] += 0.05f * (uniform (random) - low[c]);
                    const float t = (float)i / (float)sampleRate;
                    // t restarts with every block, so each second begins with a fresh tone that
                    // has decayed to about 5% (e to the power -3) at its end.
                    block.setSample (c, i, level * (3.0f * low[c] + 2.0f * std::exp (-3.0f * t) * std::sin (6.2831853f * frequency * t)));
                }
            writer->writeFromAudioSampleBuffer (block, 0, block.getNumSamples());
        }
        return wav;
    }();
    return file;
}

// The caller owns the reader. It is null when no registered format can read the file.
std::unique_ptr<juce::AudioFormatReader> openReader()
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (programmeFile()));
}

/** The programme's length in seconds. */
double programmeSeconds()
{
    // Worked out once and kept; a file that cannot be opened counts as 0 seconds.
    static const double seconds = []
    {
        const auto reader = openReader();
        return reader != nullptr ? (double)reader->lengthInSamples / reader->sampleRate : 0.0;
    }();
    return seconds;
}

void reportRealtime (benchmark::State& state)
{
    // kIsRate divides the total by the elapsed time: two passes over 600 s in 4 s of wall-clock
    // time show as 300.
    state.counters["realtime"] = benchmark::Counter (programmeSeconds() * (double)state.iterations(), benchmark::Counter::kIsRate);
}

void Libebur128File (benchmark::State& state)
{
    // Called ahead of the loop so that generating the file is not timed.
    programmeFile();
    for (auto _ : state)
    {
        auto reader = openReader();
        auto* meter = ebur128_init (2, (unsigned long)sampleRate, EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
        juce::AudioBuffer<float> block (2, framesPerRead);
        std::vector<float> interleaved (2 * framesPerRead);
        for (juce::int64 position = 0; position < reader->lengthInSamples; position += framesPerRead)
        {
            // The last piece is shorter: 28,800,000 frames make 878 full reads and one of 29,696.
            const int frames = (int)juce::jmin ((juce::int64)framesPerRead, reader->lengthInSamples - position);
            reader->read (block.getArrayOfWritePointers(), 2, position, frames);
            for (int i = 0; i < frames; ++i)
            {
                // JUCE reads into one array per channel while this libebur128 call takes
                // interleaved frames, so frame 5 goes to elements 10 and 11. This copying is part
                // of the measured time.
                interleaved[(size_t)(2 * i)] = block.getSample (0, i);
                interleaved[(size_t)(2 * i + 1)] = block.getSample (1, i);
            }
            ebur128_add_frames_float (meter, interleaved.data(), (size_t)frames);
        }
        double integrated = 0.0, range = 0.0, peakLeft = 0.0, peakRight = 0.0;
        ebur128_loudness_global (meter, &integrated);
        ebur128_loudness_range (meter, &range);
        ebur128_true_peak (meter, 0, &peakLeft);
        ebur128_true_peak (meter, 1, &peakRight);
        benchmark::DoNotOptimize (integrated + range + peakLeft + peakRight);
        state.counters["integrated"] = integrated;
        state.counters["range"] = range;
        // libebur128 gives linear peaks. The larger channel is turned into dB to match the other
        // benchmarks' counter: 0.5 becomes -6.02.
        state.counters["truePeak"] = 20.0 * std::log10 (std::max (peakLeft, peakRight));
        ebur128_destroy (&meter);
    }
    reportRealtime (state);
}

void OrvaneFile (benchmark::State& state)
{
    programmeFile();
    quarn::dsp::FftwRunner::importWisdom();
    // measure() takes this pointer by reference and it outlives the iterations, so a meter left in
    // it is there for the next pass.
    std::unique_ptr<quarn::loudness::LoudnessMeter> meter;
    for (auto _ : state)
    {
        LoudnessFileMeasurement::Request request;
        request.threads = (int)std::thread::hardware_concurrency();
        const auto result = LoudnessFileMeasurement::measure (programmeFile().getFullPathName(), meter, {}, request);
        // A counter needs a number, so a measure without a value shows as 0 here and in the next
        // benchmark.
        state.counters["integrated"] = result.measures.integratedLufs.value_or (0.0);
        state.counters["range"] = result.measures.loudnessRangeLu.value_or (0.0);
        state.counters["truePeak"] = result.measures.maxTruePeakDbtp.value_or (0.0);
    }
    reportRealtime (state);
}

void OrvaneFileOneThread (benchmark::State& state)
{
    programmeFile();
    quarn::loudness::LoudnessMeter meter (2, sampleRate);
    for (auto _ : state)
    {
        auto reader = openReader();
        // One meter serves every iteration, so it is reset before the file is fed to it again.
        meter.reset (programmeSeconds());
        juce::AudioBuffer<float> block (2, framesPerRead);
        for (juce::int64 position = 0; position < reader->lengthInSamples; position += framesPerRead)
        {
            const int frames = (int)juce::jmin ((juce::int64)framesPerRead, reader->lengthInSamples - position);
            reader->read (block.getArrayOfWritePointers(), 2, position, frames);
            for (int c = 0; c < 2; ++c)
                meter.processChannel (c, block.getReadPointer (c), frames);
        }
        // Each channel is finished after its last block and before the measures are read.
        meter.finishChannel (0);
        meter.finishChannel (1);
        const auto measures = meter.getMeasures();
        state.counters["integrated"] = measures.integratedLufs.value_or (0.0);
        state.counters["range"] = measures.loudnessRangeLu.value_or (0.0);
        state.counters["truePeak"] = measures.maxTruePeakDbtp.value_or (0.0);
    }
    reportRealtime (state);
}
} // namespace

// The iteration counts are fixed because one pass already covers the whole programme.
BENCHMARK (Libebur128File)->Iterations (2)->UseRealTime()->Unit (benchmark::kMillisecond);
// Wall-clock time matters most here: the calling thread's CPU time would leave out work done on
// other threads.
BENCHMARK (OrvaneFile)->Iterations (3)->UseRealTime()->Unit (benchmark::kMillisecond);
BENCHMARK (OrvaneFileOneThread)->Iterations (2)->UseRealTime()->Unit (benchmark::kMillisecond);
