#include <gtest/gtest.h>
#include "quarn/loudness/LoudnessMeter.h"
#include "support/LoudnessTestSignals.h"

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using quarn::loudness::LoudnessMeter;
using namespace LoudnessTestSignals;

namespace
{
// Fed in blocks of an odd size, so that neither the 100 ms blocks nor the true-peak chunks line up
// with the calls.
constexpr int feedBlockSize = 999;

LoudnessMeter::Measures measure (const Channels& signal, double sampleRate)
{
    LoudnessMeter meter ((int)signal.size(), sampleRate);
    EXPECT_TRUE (meter.isTruePeakAvailable());
    for (size_t c = 0; c < signal.size(); ++c)
    {
        const auto& samples = signal[c];
        for (size_t start = 0; start < samples.size(); start += feedBlockSize)
            meter.processChannel ((int)c, samples.data() + start, (int)std::min ((size_t)feedBlockSize, samples.size() - start));
        meter.finishChannel ((int)c);
    }
    return meter.getMeasures();
}

/** Noise shaped like programme material: notes of decaying tones over band-limited noise, in
    phrases whose level changes every few seconds, with a pause; each channel different. */
Channels musicLike (int channels, double sampleRate, double seconds, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    const auto length = (size_t)(seconds * sampleRate);
    Channels signal ((size_t)channels, std::vector<float> (length));
    for (int c = 0; c < channels; ++c)
    {
        double low = 0.0, level = 0.1, frequency = 220.0, noteAge = 0.0;
        for (size_t i = 0; i < length; ++i)
        {
            const double t = (double)i / sampleRate;
            if (i % (size_t)(sampleRate * 2.5) == 0)
                level = amplitudeOf (-38.0 + 28.0 * (uniform (random) * 0.5 + 0.5));
            if (i % (size_t)(sampleRate * 0.3) == 0)
            {
                frequency = 110.0 * std::pow (2.0, 4.0 * (uniform (random) * 0.5 + 0.5));
                noteAge = 0.0;
            }
            noteAge += 1.0 / sampleRate;
            low += 0.05 * (uniform (random) - low);
            const bool pause = t > seconds * 0.6 && t < seconds * 0.6 + 2.0;
            const double note = std::exp (-4.0 * noteAge) * std::sin (2.0 * M_PI * frequency * t);
            signal[(size_t)c][i] = pause ? 0.0f : (float)(level * (2.0 * note + 3.0 * low));
        }
    }
    return signal;
}

Channels whiteNoise (const std::vector<double>& channelDbfs, double sampleRate, double seconds, unsigned seed)
{
    std::mt19937 random (seed);
    std::normal_distribution<double> gaussian;
    Channels signal;
    for (const auto dbfs : channelDbfs)
    {
        std::vector<float> samples ((size_t)(seconds * sampleRate));
        for (auto& s : samples)
            s = (float)(amplitudeOf (dbfs) * gaussian (random));
        signal.push_back (samples);
    }
    return signal;
}
} // namespace

//==============================================================================
TEST (LoudnessMeter, Tech3341And3342SineCasesReadTheirPublishedValues)
{
    for (const auto& c : tech3341And3342SineCases())
    {
        const auto measures = measure (c.signal, c.sampleRate);
        if (c.integrated)
        {
            ASSERT_TRUE (measures.integratedLufs) << c.name;
            EXPECT_NEAR (*measures.integratedLufs, *c.integrated, 0.05) << c.name;
        }
        if (c.range)
        {
            ASSERT_TRUE (measures.loudnessRangeLu) << c.name;
            EXPECT_NEAR (*measures.loudnessRangeLu, *c.range, 0.1) << c.name;
        }
    }
}

TEST (LoudnessMeter, SteadySineReadsItsLoudnessInEveryWindowAndItsPeaks)
{
    // −23 dBFS on both channels: −23 LUFS momentary, short-term and integrated, no range; the peaks
    // are the amplitude; PLR the difference.
    const auto measures = measure (steppedSine (2, 48000.0, 1000.0, {{-23, 10}}), 48000.0);
    EXPECT_NEAR (*measures.maxMomentaryLufs, -23.0, 0.05);
    EXPECT_NEAR (*measures.maxShortTermLufs, -23.0, 0.05);
    EXPECT_NEAR (*measures.loudnessRangeLu, 0.0, 0.05);
    EXPECT_NEAR (*measures.maxSamplePeakDbfs, -23.0, 0.01);
    EXPECT_NEAR (*measures.maxTruePeakDbtp, -23.0, 0.05);
    EXPECT_NEAR (*measures.peakToLoudnessRatioLu, 0.0, 0.1);
    EXPECT_EQ (measures.overflows, 0);
}

TEST (LoudnessMeter, TruePeakCasesReadTheBandLimitedPeak)
{
    // Sines faded in and out over 50 ms, so that the signal is band-limited at its ends too; the
    // band-limited peak of a sine (or a sum of sines) is the largest value of the continuous signal,
    // found here by evaluating it densely over one second.
    constexpr double fs = 48000.0, seconds = 1.0;
    struct Tone
    {
        double frequency, dbfs, phaseDegrees;
    };
    struct Case
    {
        const char* name;
        std::vector<std::vector<Tone>> channels;
    };
    const Case cases[] = {
        {"15: 12 kHz, -6 dBFS, 0 degrees", {{{12000, -6, 0}}, {{12000, -6, 0}}}},
        {"16: 12 kHz, -6 dBFS, 45 degrees", {{{12000, -6, 45}}, {{12000, -6, 45}}}},
        {"17: 12 kHz, -6 dBFS, 60 degrees", {{{12000, -6, 60}}, {{12000, -6, 60}}}},
        {"18: 12 kHz, -6 dBFS, 67.5 degrees", {{{12000, -6, 67.5}}, {{12000, -6, 67.5}}}},
        {"19: 12 kHz, 45 degrees, samples at 0 dBFS (+3 dBTP)", {{{12000, 20.0 * std::log10 (std::sqrt (2.0)), 45}}, {{12000, 20.0 * std::log10 (std::sqrt (2.0)), 45}}}},
        {"20: 1 kHz at 0 dBTP", {{{1000, 0, 10}}, {{1000, 0, 10}}}},
        {"21: 9.6 kHz, -1 dBTP, 18 degrees", {{{9600, -1, 18}}, {{9600, -1, 18}}}},
        {"22: two tones, 1 kHz and 3 kHz", {{{1000, -6, 0}, {3000, -6, 90}}, {{1000, -6, 0}, {3000, -6, 90}}}},
        {"23: channels of different peaks", {{{6000, -10, 45}}, {{6000, 2, 30}}}},
    };

    for (const auto& c : cases)
    {
        const auto value = [&] (size_t channel, double t)
        {
            double sum = 0.0;
            for (const auto& tone : c.channels[channel])
                sum += amplitudeOf (tone.dbfs) * std::sin (2.0 * M_PI * tone.frequency * t + tone.phaseDegrees * M_PI / 180.0);
            return sum;
        };
        constexpr double fade = 0.05;
        const auto envelope = [&] (double t)
        { return t < fade ? 0.5 - 0.5 * std::cos (M_PI * t / fade) : t > seconds - fade ? 0.5 - 0.5 * std::cos (M_PI * (seconds - t) / fade)
                                                                                        : 1.0; };

        Channels signal (c.channels.size(), std::vector<float> ((size_t)(seconds * fs)));
        double bandLimitedPeak = 0.0;
        for (size_t ch = 0; ch < signal.size(); ++ch)
        {
            for (size_t i = 0; i < signal[ch].size(); ++i)
                signal[ch][i] = (float)(envelope ((double)i / fs) * value (ch, (double)i / fs));
            for (int k = 0; k < 1000000; ++k)
                bandLimitedPeak = std::max (bandLimitedPeak, std::abs (value (ch, k * 1.0e-6)));
        }

        const auto measures = measure (signal, fs);
        ASSERT_TRUE (measures.maxTruePeakDbtp) << c.name;
        EXPECT_NEAR (*measures.maxTruePeakDbtp, 20.0 * std::log10 (bandLimitedPeak), 0.05) << c.name;
    }
}

TEST (LoudnessMeter, AgreesWithLibebur128OnNoiseAndProgrammeLikeSignals)
{
    struct Case
    {
        const char* name;
        double sampleRate;
        Channels signal;
    };
    const Case cases[] = {
        {"stereo white noise, 48 kHz", 48000.0, whiteNoise ({-20.0, -26.0}, 48000.0, 20.0, 1)},
        {"stereo programme, 44.1 kHz", 44100.0, musicLike (2, 44100.0, 40.0, 2)},
        {"mono programme, 96 kHz", 96000.0, musicLike (1, 96000.0, 30.0, 3)},
        // The LFE channel (3) is loud: it must not count.
        {"5.1 noise, 48 kHz", 48000.0, whiteNoise ({-24.0, -27.0, -22.0, -6.0, -30.0, -33.0}, 48000.0, 15.0, 4)},
        {"5.0 programme, 48 kHz", 48000.0, musicLike (5, 48000.0, 30.0, 5)},
    };
    for (const auto& c : cases)
    {
        const auto measures = measure (c.signal, c.sampleRate);
        const auto [integrated, range] = referenceLoudness (c.signal, c.sampleRate);
        ASSERT_TRUE (measures.integratedLufs && measures.loudnessRangeLu) << c.name;
        EXPECT_NEAR (*measures.integratedLufs, integrated, 0.05) << c.name;
        EXPECT_NEAR (*measures.loudnessRangeLu, range, 0.2) << c.name;
    }
}

TEST (LoudnessMeter, SilenceShortProgrammesAndOverflowsReadWhatExists)
{
    constexpr double fs = 48000.0;
    {
        // Silence has no loudness, no peaks and no PLR.
        const auto measures = measure (Channels (2, std::vector<float> (48000 * 4)), fs);
        EXPECT_FALSE (measures.integratedLufs || measures.loudnessRangeLu || measures.maxMomentaryLufs || measures.maxShortTermLufs);
        EXPECT_FALSE (measures.maxTruePeakDbtp || measures.maxSamplePeakDbfs || measures.peakToLoudnessRatioLu);
    }
    {
        // One second: momentary windows and the integrated loudness exist, short-term windows do not;
        // 0.3 s is shorter than one gating block.
        const auto second = measure (steppedSine (1, fs, 1000.0, {{-20, 1.0}}), fs);
        EXPECT_TRUE (second.integratedLufs && second.maxMomentaryLufs);
        EXPECT_FALSE (second.maxShortTermLufs || second.loudnessRangeLu);
        const auto shorter = measure (steppedSine (1, fs, 1000.0, {{-20, 0.3}}), fs);
        EXPECT_FALSE (shorter.integratedLufs || shorter.maxMomentaryLufs);
        EXPECT_NEAR (*shorter.maxSamplePeakDbfs, -20.0, 0.01);
    }
    {
        // Magnitudes above 0.9999 and non-finite samples count, on every channel: 3 on the left, 3 on the right.
        Channels signal (2, std::vector<float> (4800, 0.5f));
        signal[0][10] = 1.0f;
        signal[0][11] = -1.0f;
        signal[0][12] = 0.99995f;
        signal[1][100] = 0.9999f; // not above the limit
        signal[1][200] = -2.0f;
        signal[1][300] = 1.5f;
        signal[1][400] = std::numeric_limits<float>::quiet_NaN();
        const auto measures = measure (signal, fs);
        EXPECT_EQ (measures.overflows, 6);
        EXPECT_NEAR (*measures.maxSamplePeakDbfs, 20.0 * std::log10 (2.0), 1e-6);
    }
}

TEST (LoudnessMeter, TruePeakIsNeverBelowTheSamplePeak)
{
    // A lone full-scale sample is its own true peak: the band-limited signal through the samples
    // passes through it, and the sinc around it stays lower. The up-sampler's filter alone reads it
    // up to 0.06 dB low, wherever it falls in the true-peak chunks.
    for (const double fs : {44100.0, 48000.0, 96000.0, 192000.0})
        for (const int position : {0, 1, 1023, 1024, 2047, 4799})
            for (const float sign : {1.0f, -1.0f})
            {
                Channels signal (2, std::vector<float> (4800, 0.0f));
                signal[1][(size_t)position] = sign;
                const auto measures = measure (signal, fs);
                ASSERT_TRUE (measures.maxTruePeakDbtp && measures.maxSamplePeakDbfs);
                EXPECT_EQ (*measures.maxSamplePeakDbfs, 0.0);
                EXPECT_GE (*measures.maxTruePeakDbtp, *measures.maxSamplePeakDbfs) << fs << " Hz, sample " << position << ", sign " << sign;
                EXPECT_NEAR (*measures.maxTruePeakDbtp, 0.0, 0.01) << fs << " Hz, sample " << position << ", sign " << sign;
            }

    // 16 kHz at 48 kHz with a crest on every third sample: the samples reach the amplitude, so the
    // true peak is the amplitude (half scale, −6.02 dB); the filter alone reads −6.09. Faded in and
    // out over 50 ms, so that it is band-limited at its ends too.
    constexpr double fs = 48000.0, fade = 0.05;
    std::vector<float> sine ((size_t)fs);
    for (size_t i = 0; i < sine.size(); ++i)
    {
        const double t = (double)i / fs, edge = std::min (t, 1.0 - t);
        const double envelope = edge < fade ? 0.5 - 0.5 * std::cos (M_PI * edge / fade) : 1.0;
        sine[i] = (float)(0.5 * envelope * std::cos (2.0 * M_PI * (double)(i % 3) / 3.0));
    }
    const auto measures = measure (Channels (2, sine), fs);
    ASSERT_TRUE (measures.maxTruePeakDbtp && measures.maxSamplePeakDbfs);
    EXPECT_NEAR (*measures.maxSamplePeakDbfs, 20.0 * std::log10 (0.5), 1e-9);
    EXPECT_GE (*measures.maxTruePeakDbtp, *measures.maxSamplePeakDbfs);
    EXPECT_NEAR (*measures.maxTruePeakDbtp, 20.0 * std::log10 (0.5), 0.01);
}

TEST (LoudnessMeter, ResetStartsANewProgramme)
{
    // A meter reused for a second programme reads only that one.
    LoudnessMeter meter (1, 48000.0);
    const auto loud = steppedSine (1, 48000.0, 1000.0, {{-10, 5}})[0];
    const auto quiet = steppedSine (1, 48000.0, 1000.0, {{-30, 5}})[0];
    meter.processChannel (0, loud.data(), (int)loud.size());
    meter.finishChannel (0);
    meter.reset();
    meter.processChannel (0, quiet.data(), (int)quiet.size());
    meter.finishChannel (0);
    const auto measures = meter.getMeasures();
    EXPECT_NEAR (*measures.integratedLufs, -30.0 - 3.01, 0.05);
    EXPECT_NEAR (*measures.maxTruePeakDbtp, -30.0, 0.05);
}

TEST (LoudnessMeter, NonFiniteSamplesAreOverflowsAndMeasureAsSilence)
{
    // Every measure of a programme with NaNs and infinities in it equals that of the same programme
    // with 0 in their place, the overflow count aside: one bad sample does not wipe out the rest.
    constexpr double fs = 48000.0;
    const auto clean = musicLike (2, fs, 12.0, 7);
    auto withZeros = clean, withNonFinite = clean;
    const std::pair<size_t, float> bad[] = {{1000, std::numeric_limits<float>::quiet_NaN()},
                                            {48000 * 5, std::numeric_limits<float>::infinity()},
                                            {48000 * 9 + 17, -std::numeric_limits<float>::infinity()}};
    for (const auto& [position, value] : bad)
        for (size_t c = 0; c < 2; ++c)
        {
            withZeros[c][position] = 0.0f;
            withNonFinite[c][position] = value;
        }

    const auto expected = measure (withZeros, fs);
    const auto measures = measure (withNonFinite, fs);
    ASSERT_TRUE (expected.integratedLufs && expected.loudnessRangeLu && expected.maxTruePeakDbtp);
    EXPECT_EQ (measures.integratedLufs, expected.integratedLufs);
    EXPECT_EQ (measures.loudnessRangeLu, expected.loudnessRangeLu);
    EXPECT_EQ (measures.maxMomentaryLufs, expected.maxMomentaryLufs);
    EXPECT_EQ (measures.maxShortTermLufs, expected.maxShortTermLufs);
    EXPECT_EQ (measures.maxTruePeakDbtp, expected.maxTruePeakDbtp);
    EXPECT_EQ (measures.maxSamplePeakDbfs, expected.maxSamplePeakDbfs);
    EXPECT_EQ (measures.overflows, expected.overflows + 6);
    EXPECT_EQ (measures.nonFiniteSamples, 6);
    EXPECT_EQ (expected.nonFiniteSamples, 0);
}
