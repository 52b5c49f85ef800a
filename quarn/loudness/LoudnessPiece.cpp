#include "quarn/loudness/LoudnessPiece.h"

#include "quarn/dsp/KWeightingFilter.h"
#include "quarn/dsp/OverflowRule.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__) && defined(__GNUC__)
#include <emmintrin.h>
#define ORVANE_LOUDNESS_PIECE_SSE 1
#endif

namespace quarn::loudness
{
namespace
{
constexpr long long noEnd = std::numeric_limits<long long>::max();

/** A piece's state after its pre-roll differs from the whole programme's by at most this much
    (times the largest magnitude before the pre-roll): 1e-12 of full scale, which moves no block
    energy above the absolute gate (−70 LUFS, amplitudes near 3e-4) by a measurable amount. */
constexpr double settledFraction = 1.0e-12;

/** The longest pre-roll considered, in seconds (the K-weighting settles in about 0.2 s). */
constexpr double longestSettlingSeconds = 2.0;

long long nextChunkBoundary (long long frame)
{
    constexpr long long size = LoudnessPiece::truePeakChunkSize;
    return (frame + size - 1) / size * size;
}

/** What one pass over some samples found: whether they are all finite and, when measured, the
    overflows among them and their largest magnitude (both meaningful only when all are finite). */
struct Scan
{
    bool finite = true;
    int overflows = 0;
    float largest = 0.0f;
};

/** One pass over numberOfSamples samples, sixteen at a time: a magnitude is exact, and so is its
    maximum, so the results are those of the scalar loops of OverflowRule and std::abs. */
template <bool measure>
Scan scanSamples (const float* samples, int numberOfSamples) noexcept
{
    Scan scan;
    int i = 0;
#if ORVANE_LOUDNESS_PIECE_SSE
    const __m128 magnitudeMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128i largestFinite = _mm_set1_epi32 (0x7f7fffff); // bits of FLT_MAX; above it infinities and NaNs
    const __m128 limit = _mm_set1_ps (dsp::OverflowRule::limit);
    __m128i notFinite = _mm_setzero_si128(), overflows = _mm_setzero_si128();
    // Four maxima, so that the latency of one does not hold up the loop.
    __m128 largest[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
    for (; i + 16 <= numberOfSamples; i += 16)
        for (int k = 0; k < 4; ++k)
        {
            const __m128 magnitude = _mm_and_ps (_mm_loadu_ps (samples + i + 4 * k), magnitudeMask);
            notFinite = _mm_or_si128 (notFinite, _mm_cmpgt_epi32 (_mm_castps_si128 (magnitude), largestFinite));
            if constexpr (measure)
            {
                overflows = _mm_sub_epi32 (overflows, _mm_castps_si128 (_mm_cmpgt_ps (magnitude, limit)));
                largest[k] = _mm_max_ps (largest[k], magnitude);
            }
        }
    alignas (16) int counts[4];
    alignas (16) float largestOf[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (counts), overflows);
    _mm_store_ps (largestOf, _mm_max_ps (_mm_max_ps (largest[0], largest[1]), _mm_max_ps (largest[2], largest[3])));
    scan.finite = _mm_movemask_epi8 (notFinite) == 0;
    scan.overflows = counts[0] + counts[1] + counts[2] + counts[3];
    scan.largest = std::max (std::max (largestOf[0], largestOf[1]), std::max (largestOf[2], largestOf[3]));
#endif
    for (; i < numberOfSamples; ++i)
    {
        const float magnitude = std::abs (samples[i]);
        if (!std::isfinite (magnitude))
            scan.finite = false;
        else if (measure)
        {
            scan.overflows += magnitude > dsp::OverflowRule::limit ? 1 : 0;
            scan.largest = std::max (scan.largest, magnitude);
        }
    }
    return scan;
}

/** The first of the samples whose magnitude is largest, given the largest (0 when all are 0): as
    std::max_element by magnitude finds it. The samples are finite. */
int firstOfMagnitude (const float* samples, int numberOfSamples, float largest) noexcept
{
    int i = 0;
#if ORVANE_LOUDNESS_PIECE_SSE
    const __m128 magnitudeMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 wanted = _mm_set1_ps (largest);
    for (; i + 4 <= numberOfSamples; i += 4)
    {
        const int found = _mm_movemask_ps (_mm_cmpeq_ps (_mm_and_ps (_mm_loadu_ps (samples + i), magnitudeMask), wanted));
        if (found != 0)
            return i + __builtin_ctz ((unsigned)found);
    }
#endif
    while (i + 1 < numberOfSamples && std::abs (samples[i]) != largest)
        ++i;
    return i;
}

int firstLargest (const float* samples, int numberOfSamples) noexcept
{
    return firstOfMagnitude (samples, numberOfSamples, scanSamples<true> (samples, numberOfSamples).largest);
}
} // namespace

long long LoudnessPiece::preRollFrames (double sampleRate)
{
    // What the samples before the pre-roll still add to the filter's output after it is their
    // convolution with the K-weighting's impulse response beyond the pre-roll: bounded by the sum of
    // the response's magnitudes from there on. The response is computed from the filter's own
    // coefficients (its slowest pole is the RLB high-pass's, about 4 ms), and the pre-roll is where
    // that tail sum falls below settledFraction.
    const dsp::KWeightingFilter filter (sampleRate);
    const auto p = filter.getPreFilter(), h = filter.getHighPass();
    const auto length = (size_t)std::max (1.0, std::ceil (sampleRate * longestSettlingSeconds));
    std::vector<double> response (length);
    double s1 = 0.0, s2 = 0.0, t1 = 0.0, t2 = 0.0;
    for (size_t n = 0; n < length; ++n)
    {
        const double x = n == 0 ? 1.0 : 0.0;
        const double y = p.b0 * x + s1;
        s1 = p.b1 * x - p.a1 * y + s2;
        s2 = p.b2 * x - p.a2 * y;
        const double z = h.b0 * y + t1;
        t1 = h.b1 * y - h.a1 * z + t2;
        t2 = h.b2 * y - h.a2 * z;
        response[n] = std::abs (z);
    }
    double tail = 0.0;
    size_t settled = length;
    while (settled > 0 && tail + response[settled - 1] < settledFraction)
        tail += response[--settled];
    // The up-sampler's overlap-add carries one chunk's tail into the next reading: one chunk before
    // the first own chunk makes its state the whole programme's.
    return std::max ((long long)settled, (long long)truePeakChunkSize);
}

LoudnessPiece::Bounds LoudnessPiece::boundsFor (long long start, long long end, bool last, long long programmeFrames, long long preRoll)
{
    Bounds b;
    b.start = start;
    b.end = end;
    b.last = last;
    const long long wanted = start - preRoll;
    b.inputStart = wanted <= 0 ? 0 : wanted / truePeakChunkSize * truePeakChunkSize;
    b.inputEnd = last ? end : nextChunkBoundary (end);
    if (programmeFrames >= 0)
        b.inputEnd = std::min (b.inputEnd, programmeFrames);
    return b;
}

LoudnessPiece::LoudnessPiece (double sampleRate, int upsamplingFactor, const juce::File& library) :
    energies (sampleRate),
    truePeakMeter (1, truePeakChunkSize, upsamplingFactor, library),
    chunk (1, truePeakChunkSize)
{
    start (Bounds{0, noEnd, true, 0, noEnd});
}

void LoudnessPiece::start (const Bounds& pieceBounds)
{
    bounds = pieceBounds;
    energies.reset();
    truePeakMeter.reset();
    chunk.clear();
    summary = Summary();
    samplesInChunk = 0;
    position = chunkStart = bounds.inputStart;
    firstOwnChunk = nextChunkBoundary (bounds.start);
    endOfOwnChunks = bounds.last ? noEnd : nextChunkBoundary (bounds.end);
    previousHalfPeak = 0.0f;
    previousHalfPeakPosition = 0;
}

void LoudnessPiece::process (const float* samples, int numberOfSamples)
{
    auto* self = this;
    processChannels (&self, &samples, &numberOfSamples, 1);
}

void LoudnessPiece::processChannels (LoudnessPiece* const* pieces, const float* const* samples, const int* numberOfSamples, int count)
{
    for (int first = 0; first < count; first += lanes)
    {
        const int n = std::min (lanes, count - first);
        auto* const* group = pieces + first;
        const float* checked[lanes];
        LoudnessBlockEnergies* energies[lanes];
        int settleCounts[lanes], ownCounts[lanes];
        for (int l = 0; l < n; ++l)
        {
            // The own frames of this call: the K-weighting settles on the frames before them.
            auto& piece = *group[l];
            const int length = numberOfSamples[first + l];
            const long long ownFrom = std::clamp (piece.bounds.start, piece.position, piece.position + length);
            const long long ownTo = std::clamp (piece.bounds.end, piece.position, piece.position + length);
            settleCounts[l] = (int)(ownFrom - piece.position);
            ownCounts[l] = (int)(ownTo - ownFrom);
            checked[l] = piece.checkSamples (samples[first + l], length, settleCounts[l], ownCounts[l]);
            energies[l] = &piece.energies;
        }
        LoudnessBlockEnergies::processChannels (energies, checked, settleCounts, ownCounts, n);
        for (int l = 0; l < n; ++l)
            group[l]->feedTruePeak (checked[l], numberOfSamples[first + l]);
    }
}

const float* LoudnessPiece::checkSamples (const float* samples, int numberOfSamples, int ownOffset, int ownCount)
{
    // One pass over the call: are all samples finite (the pre-roll too, since it feeds the filters),
    // and the own frames' overflows and largest magnitude.
    const bool finite = scanSamples<false> (samples, ownOffset).finite && scanSamples<false> (samples + ownOffset + ownCount, numberOfSamples - ownOffset - ownCount).finite;
    const Scan own = scanSamples<true> (samples + ownOffset, ownCount);
    if (finite && own.finite)
    {
        summary.overflows += own.overflows;
        if (own.overflows > 0)
            for (int i = ownOffset; i < ownOffset + ownCount && (int)summary.overflowPositions.size() < maximumOverflowPositions; ++i)
                if (dsp::OverflowRule::isOverflow (samples[i]))
                    summary.overflowPositions.push_back (position + i);
        // The first sample of the largest magnitude is the sample peak's place.
        if (own.largest > summary.samplePeak)
        {
            const int at = firstOfMagnitude (samples + ownOffset, ownCount, own.largest);
            summary.samplePeak = own.largest;
            summary.samplePeakPosition = position + ownOffset + at;
        }
        return samples;
    }

    // The own frames of this call: overflows are counted on the samples as they are.
    const int overflows = ownCount > 0 ? dsp::OverflowRule::countOverflows (samples + ownOffset, ownCount) : 0;
    summary.overflows += overflows;
    if (overflows > 0)
        for (int i = ownOffset; i < ownOffset + ownCount && (int)summary.overflowPositions.size() < maximumOverflowPositions; ++i)
            if (dsp::OverflowRule::isOverflow (samples[i]))
                summary.overflowPositions.push_back (position + i);

    // A non-finite sample measures as silence, as in the K-System meter: in the filters it would
    // otherwise wipe out every later reading of the programme. (Every non-finite sample is an
    // overflow; outside the own frames they are looked for too, since the pre-roll feeds the filters.)
    finiteSamples.assign (samples, samples + numberOfSamples);
    for (int i = 0; i < numberOfSamples; ++i)
        if (!std::isfinite (finiteSamples[(size_t)i]))
        {
            finiteSamples[(size_t)i] = 0.0f;
            if (i >= ownOffset && i < ownOffset + ownCount)
                ++summary.nonFiniteSamples;
        }
    // The first sample of the largest magnitude is the sample peak's place.
    for (int i = ownOffset; i < ownOffset + ownCount; ++i)
        if (std::abs (finiteSamples[(size_t)i]) > summary.samplePeak)
        {
            summary.samplePeak = std::abs (finiteSamples[(size_t)i]);
            summary.samplePeakPosition = position + i;
        }
    return finiteSamples.data();
}

void LoudnessPiece::feedTruePeak (const float* samples, int numberOfSamples)
{
    for (int done = 0; done < numberOfSamples;)
    {
        const int count = std::min (numberOfSamples - done, truePeakChunkSize - samplesInChunk);
        std::copy (samples + done, samples + done + count, chunk.getWritePointer (0) + samplesInChunk);
        samplesInChunk += count;
        done += count;
        if (samplesInChunk == truePeakChunkSize)
            measureTruePeakChunk();
    }
    position += numberOfSamples;
}

void LoudnessPiece::finish()
{
    // The interpolation filter delays by about half a chunk: the last partial chunk, padded with
    // silence, and after the programme one chunk of silence bring every sample's neighbourhood through it.
    if (samplesInChunk > 0)
        measureTruePeakChunk();
    if (bounds.last)
        measureTruePeakChunk();
    summary.blockEnergies = energies.getBlockEnergies();
}

void LoudnessPiece::measureTruePeakChunk()
{
    auto* samples = chunk.getWritePointer (0);
    std::fill (samples + samplesInChunk, samples + truePeakChunkSize, 0.0f);
    truePeakMeter.copyFromBuffer (chunk, truePeakChunkSize);

    // The reading covers the previous chunk's second half and this chunk's first half: its peak is
    // placed at the largest sample there.
    const auto largestIn = [&] (int from, int to)
    {
        const int at = from + firstLargest (samples + from, to - from);
        return std::make_pair (std::abs (samples[at]), chunkStart + at);
    };
    const auto firstHalf = largestIn (0, truePeakChunkSize / 2);
    if (chunkStart >= firstOwnChunk && chunkStart < endOfOwnChunks && truePeakMeter.isLibraryLoaded())
    {
        const float level = truePeakMeter.getLevel (0);
        if (level > summary.truePeak())
            summary.truePeakRecords.push_back ({level, previousHalfPeak > firstHalf.first ? previousHalfPeakPosition : firstHalf.second});
    }
    const auto secondHalf = largestIn (truePeakChunkSize / 2, truePeakChunkSize);
    previousHalfPeak = secondHalf.first;
    previousHalfPeakPosition = secondHalf.second;
    chunkStart += truePeakChunkSize;
    samplesInChunk = 0;
}

void LoudnessPiece::Summary::append (const Summary& following)
{
    blockEnergies.insert (blockEnergies.end(), following.blockEnergies.begin(), following.blockEnergies.end());
    if (following.samplePeak > samplePeak)
    {
        samplePeak = following.samplePeak;
        samplePeakPosition = following.samplePeakPosition;
    }
    overflows += following.overflows;
    nonFiniteSamples += following.nonFiniteSamples;
    for (const auto overflow : following.overflowPositions)
        if ((int)overflowPositions.size() < maximumOverflowPositions)
            overflowPositions.push_back (overflow);

    // The readings taken one after another: a larger one becomes the maximum, and moves its place
    // only when it is larger by more than rounding (on a steady tone every chunk reads the same peak
    // but for its last bits, which differ with the FFT plan; the first such chunk stays the place).
    TruePeakRecord maximum = truePeakRecords.empty() ? TruePeakRecord() : truePeakRecords.back();
    bool any = !truePeakRecords.empty();
    for (const auto& record : following.truePeakRecords)
        if (record.level > maximum.level)
        {
            if (record.level > maximum.level * samePeakRatio)
                maximum.position = record.position;
            maximum.level = record.level;
            any = true;
        }
    truePeakRecords.clear();
    if (any)
        truePeakRecords.push_back (maximum);
}
} // namespace quarn::loudness
