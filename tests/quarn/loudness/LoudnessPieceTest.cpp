#include <gtest/gtest.h>
#include "quarn/loudness/LoudnessMeter.h"
#include "quarn/loudness/LoudnessPiece.h"

#include "quarn/dsp/ChannelWeights.h"
#include "quarn/dsp/FftwRunner.h"

#include <ebur128.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using quarn::loudness::LoudnessMeter;
using quarn::loudness::LoudnessPiece;

namespace
{
using Channels = std::vector<std::vector<float>>;

// Fed in calls of an odd size, so that neither the blocks nor the chunks line up with them.
constexpr int feedSize = 777;

/** Measures the signal in pieces starting at the given frames (the first 0, each on a 100 ms block),
    each piece by a meter of its own, and joins them. */
LoudnessMeter::Measures measureInPieces (const Channels& signal, double rate, const std::vector<long long>& starts)
{
    const auto length = (long long)signal[0].size();
    const int factor = quarn::dsp::TruePeakMeter::getUpsamplingFactorForSampleRate (rate);
    std::vector<LoudnessPiece::Summary> joined (signal.size());
    for (size_t p = 0; p < starts.size(); ++p)
    {
        const bool last = p + 1 == starts.size();
        const auto bounds = LoudnessPiece::boundsFor (starts[p], last ? length : starts[p + 1], last, length, LoudnessPiece::preRollFrames (rate));
        for (size_t c = 0; c < signal.size(); ++c)
        {
            LoudnessPiece piece (rate, factor, quarn::dsp::FftwRunner::getDefaultLibraryFile());
            piece.start (bounds);
            for (auto at = bounds.inputStart; at < bounds.inputEnd; at += feedSize)
                piece.process (signal[c].data() + at, (int)std::min<long long> (feedSize, bounds.inputEnd - at));
            piece.finish();
            joined[c].append (piece.getSummary());
        }
    }
    return LoudnessMeter::measuresOf (joined, quarn::dsp::ChannelWeights::forChannelCount ((int)signal.size()), rate, true);
}

LoudnessMeter::Measures measureWhole (const Channels& signal, double rate)
{
    LoudnessMeter meter ((int)signal.size(), rate);
    for (size_t c = 0; c < signal.size(); ++c)
    {
        meter.processChannel ((int)c, signal[c].data(), (int)signal[c].size());
        meter.finishChannel ((int)c);
    }
    return meter.getMeasures();
}

/** Starts of n pieces of nearly equal whole numbers of 100 ms blocks. */
std::vector<long long> equalPieces (long long length, double rate, int n)
{
    const long long block = std::lround (rate / 10.0), blocks = (length + block - 1) / block;
    std::vector<long long> starts;
    for (int k = 0; k < n; ++k)
        if (starts.empty() || blocks * k / n * block > starts.back())
            starts.push_back (blocks * k / n * block);
    return starts;
}

/** Loud noise bursts, quiet passages near the gates and tones, different on each channel; with
    overflows, a NaN and a lone full-scale sample placed on piece and chunk boundaries. */
Channels programme (int channels, double rate, double seconds, unsigned seed)
{
    std::mt19937 random (seed);
    std::normal_distribution<double> gaussian;
    const auto length = (size_t)(seconds * rate);
    Channels signal ((size_t)channels, std::vector<float> (length));
    for (int c = 0; c < channels; ++c)
    {
        double level = 0.3;
        for (size_t i = 0; i < length; ++i)
        {
            if (i % (size_t)(rate * 0.7) == 0)
                level = std::pow (10.0, (-75.0 + 70.0 * std::uniform_real_distribution<double> (0.0, 1.0) (random)) / 20.0);
            const double t = (double)i / rate;
            signal[(size_t)c][i] = (float)(level * (0.5 * gaussian (random) + std::sin (2.0 * M_PI * (60.0 + 300.0 * c) * t)));
        }
        signal[(size_t)c][(size_t)(rate * 0.2) * 7] = 1.5f;
        signal[(size_t)c][(size_t)(rate * 0.2) * 7 + 1] = std::numeric_limits<float>::quiet_NaN();
        signal[(size_t)c][length / 2 / 1024 * 1024] = -1.0f;
    }
    return signal;
}

struct Reference
{
    double integrated, range, truePeakDb, samplePeakDb;
};

Reference libebur128 (const Channels& signal, double rate)
{
    const auto channels = (unsigned)signal.size();
    auto* state = ebur128_init (channels, (unsigned long)rate, EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_SAMPLE_PEAK);
    if (channels == 5)
    {
        const int map[] = {EBUR128_LEFT, EBUR128_RIGHT, EBUR128_CENTER, EBUR128_LEFT_SURROUND, EBUR128_RIGHT_SURROUND};
        for (unsigned c = 0; c < 5; ++c)
            ebur128_set_channel (state, c, map[c]);
    }
    std::vector<float> interleaved (signal[0].size() * channels);
    for (size_t i = 0; i < signal[0].size(); ++i)
        for (unsigned c = 0; c < channels; ++c)
            interleaved[i * channels + c] = std::isfinite (signal[c][i]) ? signal[c][i] : 0.0f;
    ebur128_add_frames_float (state, interleaved.data(), signal[0].size());
    Reference r{};
    ebur128_loudness_global (state, &r.integrated);
    ebur128_loudness_range (state, &r.range);
    double truePeak = 0.0, samplePeak = 0.0;
    for (unsigned c = 0; c < channels; ++c)
    {
        double tp = 0.0, sp = 0.0;
        ebur128_true_peak (state, c, &tp);
        ebur128_sample_peak (state, c, &sp);
        truePeak = std::max (truePeak, tp);
        samplePeak = std::max (samplePeak, sp);
    }
    r.truePeakDb = 20.0 * std::log10 (truePeak);
    r.samplePeakDb = 20.0 * std::log10 (samplePeak);
    ebur128_destroy (&state);
    return r;
}

void expectNear (const std::optional<double>& actual, const std::optional<double>& expected, double tolerance, const std::string& what)
{
    ASSERT_EQ (actual.has_value(), expected.has_value()) << what;
    if (expected)
        EXPECT_NEAR (*actual, *expected, tolerance) << what;
}
} // namespace

//==============================================================================
TEST (LoudnessPiece, PiecesJoinedMeasureWhatOnePassMeasures)
{
    struct Case
    {
        const char* name;
        double rate;
        int channels;
        double seconds;
        /** Piece counts; 0 stands for every 100 ms block a piece of its own. */
        std::vector<int> pieceCounts;
    };
    const Case cases[] = {
        {"stereo, 48 kHz", 48000.0, 2, 20.0, {1, 2, 3, 7, 13, 64}},
        // 44.1 kHz blocks (4410) and chunks (1024) share few boundaries; a programme under 3 s has no short-term window.
        {"mono, 44.1 kHz, 2.95 s", 44100.0, 1, 2.95, {2, 5, 0}},
        // At 8 kHz a block (800) is shorter than a chunk (1024): some pieces own no chunk at all.
        {"stereo, 8 kHz", 8000.0, 2, 6.0, {3, 0}},
        {"5 channels, 96 kHz", 96000.0, 5, 8.0, {4, 11}},
    };
    for (const auto& c : cases)
    {
        const auto signal = programme (c.channels, c.rate, c.seconds, 11);
        const auto whole = measureWhole (signal, c.rate);
        const auto reference = libebur128 (signal, c.rate);
        ASSERT_TRUE (whole.integratedLufs && whole.maxTruePeakDbtp) << c.name;
        for (const int count : c.pieceCounts)
        {
            const auto length = (long long)signal[0].size();
            const auto starts = equalPieces (length, c.rate, count > 0 ? count : (int)(length / std::lround (c.rate / 10.0) + 1));
            const auto pieces = measureInPieces (signal, c.rate, starts);
            const auto what = std::string (c.name) + ", " + std::to_string (starts.size()) + " pieces";

            expectNear (pieces.integratedLufs, whole.integratedLufs, 0.001, what + ": integrated");
            expectNear (pieces.loudnessRangeLu, whole.loudnessRangeLu, 0.001, what + ": range");
            expectNear (pieces.maxMomentaryLufs, whole.maxMomentaryLufs, 0.001, what + ": momentary");
            expectNear (pieces.maxShortTermLufs, whole.maxShortTermLufs, 0.001, what + ": short-term");
            expectNear (pieces.maxTruePeakDbtp, whole.maxTruePeakDbtp, 0.001, what + ": true peak");
            EXPECT_EQ (pieces.maxSamplePeakDbfs, whole.maxSamplePeakDbfs) << what;
            EXPECT_EQ (pieces.maxMomentarySeconds, whole.maxMomentarySeconds) << what;
            EXPECT_EQ (pieces.maxShortTermSeconds, whole.maxShortTermSeconds) << what;
            EXPECT_EQ (pieces.maxTruePeakSeconds, whole.maxTruePeakSeconds) << what;
            EXPECT_EQ (pieces.maxTruePeakChannel, whole.maxTruePeakChannel) << what;
            EXPECT_EQ (pieces.overflows, whole.overflows) << what;
            EXPECT_EQ (pieces.nonFiniteSamples, whole.nonFiniteSamples) << what;
            EXPECT_EQ (pieces.firstOverflowSeconds, whole.firstOverflowSeconds) << what;

            // The independent reference (which reads the NaN as 0, as the meter does).
            EXPECT_NEAR (*pieces.integratedLufs, reference.integrated, 0.05) << what;
            if (pieces.loudnessRangeLu)
                EXPECT_NEAR (*pieces.loudnessRangeLu, reference.range, 0.2) << what;
            // libebur128 up-samples by 4 (at most 0.69 dB low: cos (π / 8) of a crest between its
            // samples), the meter by 8; on the lone overflow sample beside the NaN (not band-limited)
            // their filters ring differently, by up to 0.07 dB.
            EXPECT_GE (*pieces.maxTruePeakDbtp, reference.truePeakDb - 0.1) << what;
            EXPECT_LE (*pieces.maxTruePeakDbtp, reference.truePeakDb + 0.7) << what;
            EXPECT_NEAR (*pieces.maxSamplePeakDbfs, reference.samplePeakDb, 1e-6) << what;
        }
    }
}

TEST (LoudnessPiece, PreRollCoversTheKWeightingsSettlingAndOneChunk)
{
    // The RLB high-pass's poles lie at radius √a2 ≈ 0.99503 at 48 kHz (ITU-R BS.1770's table): its
    // response falls as 0.99503^n, so the tail sum falls below 1e-12 within ln (1e-12 · (1 − r)) /
    // ln r ≈ 6600 samples (0.14 s), and a few hundred more for the double pole's n · r^n.
    const auto at48k = LoudnessPiece::preRollFrames (48000.0);
    EXPECT_GT (at48k, 6000);
    EXPECT_LT (at48k, 12000);
    // The same time at any rate (the filter is designed from its analogue prototype), never under a chunk.
    EXPECT_NEAR ((double)LoudnessPiece::preRollFrames (192000.0) / 192000.0, (double)at48k / 48000.0, 0.01);
    EXPECT_GE (LoudnessPiece::preRollFrames (8000.0), LoudnessPiece::truePeakChunkSize);

    // Bounds: the pre-roll starts on the chunk grid, the input ends at the chunk after the piece.
    const auto b = LoudnessPiece::boundsFor (48000, 96000, false, 480000, at48k);
    EXPECT_EQ (b.inputStart % LoudnessPiece::truePeakChunkSize, 0);
    EXPECT_LE (b.inputStart, 48000 - at48k);
    EXPECT_EQ (b.inputEnd, 96256); // 94 chunks
    EXPECT_EQ (LoudnessPiece::boundsFor (4800, 9600, false, 9700, at48k).inputEnd, 9700);
    EXPECT_EQ (LoudnessPiece::boundsFor (4800, 9600, true, 9600, at48k).inputStart, 0);
}

TEST (LoudnessPiece, ChannelsMeasuredSideBySideMeasureAsEachAlone)
{
    // Pieces fed together (their K-weighting in vector lanes, up to four at once) must measure bit
    // for bit what each measures alone: the channels of one piece, and those of two pieces whose
    // pre-rolls, blocks and ends lie at different places in the calls (so that one piece's last call
    // is shorter than the other's, and the other goes on alone), over the NaN, overflows and peaks
    // of the programme; up to five pieces, so that a group of four is followed by one more.
    const double rate = 48000.0;
    const auto signal = programme (5, rate, 4.0, 5);
    const auto length = (long long)signal[0].size();
    const auto preRoll = LoudnessPiece::preRollFrames (rate);
    const LoudnessPiece::Bounds bounds[] = {LoudnessPiece::boundsFor (9600, 153600, false, length, preRoll),
                                            LoudnessPiece::boundsFor (52800, length, true, length, preRoll)};
    const int factor = quarn::dsp::TruePeakMeter::getUpsamplingFactorForSampleRate (rate);
    const auto library = quarn::dsp::FftwRunner::getDefaultLibraryFile();
    for (const bool twoPieces : {false, true})
    {
        for (int count = 1; count <= 5; ++count)
        {
            // Piece l measures channel l, within the first bounds or (every other one) the second.
            const auto boundsOf = [&] (int l)
            { return bounds[twoPieces ? l % 2 : 0]; };
            std::vector<std::unique_ptr<LoudnessPiece>> together, alone;
            std::vector<long long> at;
            for (int l = 0; l < count; ++l)
            {
                together.push_back (std::make_unique<LoudnessPiece> (rate, factor, library));
                alone.push_back (std::make_unique<LoudnessPiece> (rate, factor, library));
                together.back()->start (boundsOf (l));
                alone.back()->start (boundsOf (l));
                at.push_back (boundsOf (l).inputStart);
            }
            for (;;)
            {
                std::vector<LoudnessPiece*> fed;
                std::vector<const float*> samples;
                std::vector<int> counts;
                for (int l = 0; l < count; ++l)
                {
                    const int n = (int)std::min<long long> (feedSize, boundsOf (l).inputEnd - at[(size_t)l]);
                    if (n <= 0)
                        continue;
                    fed.push_back (together[(size_t)l].get());
                    samples.push_back (signal[(size_t)l].data() + at[(size_t)l]);
                    counts.push_back (n);
                    alone[(size_t)l]->process (samples.back(), n);
                    at[(size_t)l] += n;
                }
                if (fed.empty())
                    break;
                LoudnessPiece::processChannels (fed.data(), samples.data(), counts.data(), (int)fed.size());
            }
            for (int l = 0; l < count; ++l)
            {
                together[(size_t)l]->finish();
                alone[(size_t)l]->finish();
                const auto &a = together[(size_t)l]->getSummary(), &b = alone[(size_t)l]->getSummary();
                const auto what = std::string (twoPieces ? "two pieces, " : "one piece, ") + std::to_string (count) + " channels, channel " + std::to_string (l);
                EXPECT_EQ (a.blockEnergies, b.blockEnergies) << what;
                EXPECT_EQ (a.samplePeak, b.samplePeak) << what;
                EXPECT_EQ (a.samplePeakPosition, b.samplePeakPosition) << what;
                EXPECT_EQ (a.overflows, b.overflows) << what;
                EXPECT_EQ (a.nonFiniteSamples, b.nonFiniteSamples) << what;
                EXPECT_EQ (a.overflowPositions, b.overflowPositions) << what;
                EXPECT_EQ (a.truePeak(), b.truePeak()) << what;
                EXPECT_EQ (a.truePeakPosition(), b.truePeakPosition()) << what;
                EXPECT_EQ (a.blockEnergies.size(), l % 2 == 1 && twoPieces ? 29u : 30u) << what; // 3 s and 2.9 s
            }
        }
    }
}
