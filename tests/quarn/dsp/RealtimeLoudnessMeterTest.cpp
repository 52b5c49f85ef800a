/*
 * Checks the realtime loudness meter against published sine values, the offline LoudnessMeter and
 * a reference measurement. One helper streams a signal through the realtime meter in small blocks
 * of all channels at once; the other hands the offline meter whole channels, one after the other.
 * Both take the same in-memory signal, so their results can be compared directly. The remaining
 * tests drive the meter by hand, to see its readings before a window is full, after a reset, after
 * silence and after non-finite input, and to watch it for allocations and locks while it runs.
 */
#include <gtest/gtest.h>
#include "quarn/dsp/ChannelWeights.h"
#include "quarn/dsp/RealtimeLoudnessMeter.h"
#include "quarn/loudness/LoudnessMeter.h"
#include "support/AudioThreadProbe.h"
#include "support/LoudnessTestSignals.h"

#include <cmath>
#include <optional>
#include <random>
#include <vector>

using quarn::dsp::RealtimeLoudnessMeter;
using quarn::loudness::LoudnessMeter;
using namespace LoudnessTestSignals;

namespace
{
// Fed in blocks of an odd size, so that the 100 ms blocks never line up with the calls.
constexpr int feedBlockSize = 997;

// Needs at least one channel, and all channels as long as the first, because the length is taken
// from channel 0 and applied to every pointer.
RealtimeLoudnessMeter::Readings measureRealtime (const Channels& signal, double sampleRate)
{
    RealtimeLoudnessMeter meter;
    meter.prepare (quarn::dsp::ChannelWeights::forChannelCount ((int)signal.size()), sampleRate);
    std::vector<const float*> pointers (signal.size());
    const size_t length = signal[0].size();
    for (size_t start = 0; start < length; start += feedBlockSize)
    {
        for (size_t c = 0; c < signal.size(); ++c)
            pointers[c] = signal[c].data() + start;
        // The last block is usually shorter: with 44100 samples, 44 blocks of 997 leave 232 for
        // the final call.
        meter.process (pointers.data(), (int)std::min ((size_t)feedBlockSize, length - start));
    }
    // Returned by value, so the readings outlive the local meter.
    return meter.getReadings();
}

// Each channel is fed whole and then finished before the next one starts; the measures are read
// only after the last channel is finished.
LoudnessMeter::Measures measureExact (const Channels& signal, double sampleRate)
{
    LoudnessMeter meter ((int)signal.size(), sampleRate);
    for (size_t c = 0; c < signal.size(); ++c)
    {
        meter.processChannel ((int)c, signal[c].data(), (int)signal[c].size());
        meter.finishChannel ((int)c);
    }
    return meter.getMeasures();
}

/** Band-limited noise whose level jumps every 2.5 s between −38 and −10 dBFS, with a 2 s pause; each channel different. */
Channels programmeLike (const std::vector<double>& channelGainsDb, double sampleRate, double seconds, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> uniform (0.0, 1.0);
    const auto length = (size_t)(seconds * sampleRate);
    Channels signal;
    for (const auto gainDb : channelGainsDb)
    {
        std::vector<float> samples (length);
        double low = 0.0, level = 0.1;
        for (size_t i = 0; i < length; ++i)
        {
            // True at i = 0 too, so the starting level of 0.1 is replaced before any sample uses
            // it. At 44.1 kHz a new level is drawn every 110250 samples.
            if (i % (size_t)(sampleRate * 2.5) == 0)
                level = amplitudeOf (-38.0 + 28.0 * uniform (random) + gainDb);
            // A one-pole low-pass: each step moves 5 % of the way towards a new random value
            // between −1 and 1, so low itself stays within that range.
            low += 0.05 * (2.0 * uniform (random) - 1.0 - low);
            const double t = (double)i / sampleRate;
            // For a 60 s signal the pause runs from 36 s to 38 s. The noise and level draws go on
            // during it, so the pause does not shift the random sequence.
            const bool pause = t > seconds * 0.6 && t < seconds * 0.6 + 2.0;
            samples[i] = pause ? 0.0f : (float)(level * 3.0 * low);
        }
        signal.push_back (samples);
    }
    return signal;
}
} // namespace

//==============================================================================
TEST (RealtimeLoudnessMeter, Tech3341And3342SineCasesReadTheirPublishedValues)
{
    for (const auto& c : tech3341And3342SineCases())
    {
        const auto readings = measureRealtime (c.signal, c.sampleRate);
        if (c.integrated)
        {
            EXPECT_NEAR (readings.integratedLufs, *c.integrated, 0.1) << c.name;
        }
        if (c.range)
        {
            EXPECT_NEAR (readings.loudnessRangeLu, *c.range, 0.1) << c.name;
        }
    }
}

TEST (RealtimeLoudnessMeter, HistogramsAgreeWithTheExactMeasuresAndLibebur128)
{
    struct Case
    {
        const char* name;
        double sampleRate;
        Channels signal;
    };
    const Case cases[] = {
        {"stereo programme, 44.1 kHz", 44100.0, programmeLike ({0.0, -3.0}, 44100.0, 60.0, 1)},
        {"mono programme, 96 kHz", 96000.0, programmeLike ({0.0}, 96000.0, 30.0, 2)},
        {"5.0 programme, 48 kHz", 48000.0, programmeLike ({0.0, -1.0, -4.0, -8.0, -9.0}, 48000.0, 40.0, 3)},
        // The LFE channel (3) is loud: it must not count.
        {"5.1 programme, 48 kHz", 48000.0, programmeLike ({0.0, -1.0, -4.0, 12.0, -8.0, -9.0}, 48000.0, 40.0, 4)},
        {"stereo stepped sine, 192 kHz", 192000.0, steppedSine (2, 192000.0, 1000.0, {{-30, 8}, {-18, 8}, {-40, 8}})},
    };
    for (const auto& c : cases)
    {
        const auto readings = measureRealtime (c.signal, c.sampleRate);
        const auto exact = measureExact (c.signal, c.sampleRate);
        const auto [integrated, range] = referenceLoudness (c.signal, c.sampleRate, true);
        // The optionals are dereferenced below, so a missing measure has to end the test here.
        ASSERT_TRUE (exact.integratedLufs && exact.loudnessRangeLu && exact.maxMomentaryLufs && exact.maxShortTermLufs) << c.name;
        EXPECT_NEAR (readings.integratedLufs, *exact.integratedLufs, 0.05) << c.name;
        EXPECT_NEAR (readings.loudnessRangeLu, *exact.loudnessRangeLu, 0.1) << c.name;
        // The maxima are held to 0.001, fifty times tighter than the integrated loudness above.
        EXPECT_NEAR (readings.maxMomentaryLufs, *exact.maxMomentaryLufs, 0.001) << c.name;
        EXPECT_NEAR (readings.maxShortTermLufs, *exact.maxShortTermLufs, 0.001) << c.name;
        EXPECT_NEAR (readings.integratedLufs, integrated, 0.05) << c.name;
        EXPECT_NEAR (readings.loudnessRangeLu, range, 0.2) << c.name;
    }
}

TEST (RealtimeLoudnessMeter, WindowsReadWhatExistsAndResetStartsAgain)
{
    // A full-scale 997 Hz sine on one channel reads −3.01 LUFS (BS.1770's reference).
    constexpr double fs = 48000.0;
    // 0.35 s is 16800 samples, short of the 19200 that a 400 ms momentary window needs.
    const auto sine = steppedSine (1, fs, 997.0, {{0.0, 0.35}});
    RealtimeLoudnessMeter meter;
    meter.prepare ({1.0}, fs);
    const float* pointer = sine[0].data();
    meter.process (&pointer, (int)sine[0].size());
    EXPECT_TRUE (std::isnan (meter.getReadings().momentaryLufs)) << "350 ms is no momentary window yet";

    // Fed without a reset, so the meter has 3.35 s in total, enough to fill the 3 s short-term
    // window.
    const auto longer = steppedSine (1, fs, 997.0, {{0.0, 3.0}});
    pointer = longer[0].data();
    meter.process (&pointer, (int)longer[0].size());
    // Kept as a reference on purpose: the checks after noteTruePeak, reset and the silence read
    // through it without fetching again, and a copy would still show the old values.
    const auto& readings = meter.getReadings();
    EXPECT_NEAR (readings.momentaryLufs, -3.01, 0.01);
    EXPECT_NEAR (readings.shortTermLufs, -3.01, 0.01);
    EXPECT_NEAR (readings.integratedLufs, -3.01, 0.01);
    EXPECT_NEAR (readings.loudnessRangeLu, 0.0, 0.01);
    // Processing samples alone gives no true peak; it has to be reported through noteTruePeak, and
    // the ratio depends on it.
    EXPECT_TRUE (std::isnan (readings.maxTruePeakDbtp) && std::isnan (readings.peakToLoudnessRatioLu));

    meter.noteTruePeak (0.5f);
    // The lower second peak must not replace the first: 0.5 is −6.02 dB, while 0.25 would read
    // −12.04.
    meter.noteTruePeak (0.25f);
    EXPECT_NEAR (readings.maxTruePeakDbtp, -6.02, 0.01);
    // True peak minus integrated loudness: −6.02 − (−3.01) = −3.01.
    EXPECT_NEAR (readings.peakToLoudnessRatioLu, -6.02 + 3.01, 0.02);

    meter.reset();
    for (const float value : {readings.momentaryLufs, readings.shortTermLufs, readings.integratedLufs, readings.loudnessRangeLu,
                              readings.maxMomentaryLufs, readings.maxShortTermLufs, readings.maxTruePeakDbtp, readings.peakToLoudnessRatioLu})
        EXPECT_TRUE (std::isnan (value));

    // Silence: the windows read minus infinity, nothing passes the gates.
    const std::vector<float> silence ((size_t)fs, 0.0f);
    pointer = silence.data();
    meter.process (&pointer, (int)silence.size());
    // Compared for equality because a tolerance check would subtract two infinities and get NaN.
    EXPECT_EQ (readings.momentaryLufs, -INFINITY);
    EXPECT_TRUE (std::isnan (readings.integratedLufs));
}

TEST (RealtimeLoudnessMeter, NonFiniteSamplesDoNotSilenceTheMeterForGood)
{
    constexpr double fs = 48000.0;
    // The bad samples set below fall within the first 50 ms of 4 s, so the short-term window, the
    // last 3 s, no longer contains them at the end.
    auto signal = steppedSine (2, fs, 1000.0, {{-20.0, 4.0}});
    signal[0][1000] = std::numeric_limits<float>::quiet_NaN();
    signal[1][2000] = std::numeric_limits<float>::infinity();
    const auto readings = measureRealtime (signal, fs);
    // A 1 kHz sine of −20 dBFS on both channels reads −20 LUFS (as Tech 3341 case 1 at −23).
    EXPECT_NEAR (readings.shortTermLufs, -20.0, 0.05);
    // Integrated loudness spans the whole signal, including the part with the bad samples, so it
    // only has to be finite here.
    EXPECT_TRUE (std::isfinite (readings.integratedLufs));
}

TEST (RealtimeLoudnessMeter, ProcessingAllocatesNothingAndLocksNothing)
{
    constexpr double fs = 44100.0;
    const auto signal = programmeLike ({0.0, -2.0, -4.0, 0.0, -6.0, -7.0}, fs, 12.0, 5);
    RealtimeLoudnessMeter meter;
    meter.prepare (quarn::dsp::ChannelWeights::forChannelCount (6), fs);
    std::vector<const float*> pointers (6);

    // Opened only after the signal, the meter and the pointer array are set up, so their
    // allocations are not counted.
    AudioThreadProbe::Scope scope;
    // Only full blocks are fed: 12 s is 529200 samples, which gives 1033 blocks and leaves the
    // last 304 unused.
    for (size_t start = 0; start + 512 <= signal[0].size(); start += 512)
    {
        for (size_t c = 0; c < 6; ++c)
            pointers[c] = signal[c].data() + start;
        meter.process (pointers.data(), 512);
        meter.noteTruePeak (0.1f);
    }
    // Reset is called while the scope is still open, so it is held to the same rule as processing.
    meter.reset();
    // Taken before the expectations, so that anything they allocate stays out of the result.
    const auto activity = scope.getActivity();
    // Without active counting the quiet check would prove nothing, so it is skipped and only the
    // reset is checked.
    if (AudioThreadProbe::isCounting())
    {
        EXPECT_TRUE (activity.isQuiet()) << activity;
    }
    EXPECT_TRUE (std::isnan (meter.getReadings().integratedLufs));
}
