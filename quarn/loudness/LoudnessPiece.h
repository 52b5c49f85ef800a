#pragma once

#include "quarn/loudness/LoudnessBlockEnergies.h"
#include "quarn/dsp/TruePeakMeter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace quarn::loudness
{
/** Measures one channel over one piece of a programme, so that a long programme can be split in
    time and its pieces measured at once: the block energies, the sample peak, the overflows and the
    true-peak readings of the piece's own frames, which the Summary of each piece then joins, in
    order, into exactly what one pass over the whole programme measures.

    A piece is fed from its pre-roll start on (Bounds::inputStart), which lies early enough before its
    own frames that the K-weighting and the true-peak up-sampler carry the state they would have
    after the whole programme before them, and on the true-peak chunk grid of the whole programme.
    Its own frames start on a 100 ms block, so its blocks are the programme's blocks; the frames
    after its own end up to the next true-peak chunk are fed too (Bounds::inputEnd), so that the
    chunk holding the boundary is read by the piece that owns that chunk.

    Offline (allocates as blocks complete). Threads: any one thread per object.
*/
class LoudnessPiece
{
public:
    /** Samples in one true-peak chunk: readings are taken per chunk on a grid from the programme's start. */
    static constexpr int truePeakChunkSize = 1024;

    /** Where a piece lies in the programme, in frames from its start. */
    struct Bounds
    {
        /** The piece's own frames: [start, end); start on a 100 ms block; end on one too unless last. */
        long long start = 0, end = 0;
        /** The last piece runs the true-peak filter's delay out after the programme's end. */
        bool last = true;
        /** The frames to feed: from the pre-roll start to the true-peak chunk after end (or the programme's end). */
        long long inputStart = 0, inputEnd = 0;
    };

    /** A true-peak chunk reading that was larger than every reading before it in the piece. */
    struct TruePeakRecord
    {
        float level = 0.0f;
        /** Where the reading is placed: the largest sample near it, in frames. */
        long long position = 0;
    };

    /** What a piece measured of its own frames; pieces are joined in the programme's order. */
    struct Summary
    {
        /** The mean square of every complete 100 ms block. */
        std::vector<double> blockEnergies;
        float samplePeak = 0.0f;
        long long samplePeakPosition = 0;
        long long overflows = 0, nonFiniteSamples = 0;
        /** The first overflows' positions (up to maximumOverflowPositions). */
        std::vector<long long> overflowPositions;
        /** The readings that rose above all before them, in order (levels increasing). Once joined
            onto the programme's start, only the last stays: the maximum and its place. */
        std::vector<TruePeakRecord> truePeakRecords;

        /** The largest true-peak reading (0 without one) and its place. */
        float truePeak() const noexcept { return truePeakRecords.empty() ? 0.0f : truePeakRecords.back().level; }
        long long truePeakPosition() const noexcept { return truePeakRecords.empty() ? 0 : truePeakRecords.back().position; }

        /** Joins the summary of the piece that follows this one, as one pass over both would have
            measured them; this summary must start at the programme's start (or be empty). */
        void append (const Summary& following);
    };

    /** The most overflow positions kept per piece and channel. */
    static constexpr int maximumOverflowPositions = 10;

    /** Two peaks whose ratio is under this (1e-5, under 0.0001 dB) are the same peak but for the
        rounding of the FFT plan that measured them: where they lie is decided by the first. */
    static constexpr float samePeakRatio = 1.00001f;

    /** Frames of pre-roll before a piece's own frames at the sample rate in Hz (before the rounding
        down to the true-peak chunk grid): the K-weighting's settling time and at least one chunk. */
    static long long preRollFrames (double sampleRate);

    /** The bounds of the piece [start, end) of a programme of programmeFrames frames (-1 when the
        length is not known yet and the piece is not the last), with preRoll frames of pre-roll
        (preRollFrames for the rate) rounded down to the true-peak chunk grid. */
    static Bounds boundsFor (long long start, long long end, bool last, long long programmeFrames, long long preRoll);

    /** A piece meter at the sample rate in Hz, up-sampling by the factor, with FFTW from the file. */
    LoudnessPiece (double sampleRate, int upsamplingFactor, const juce::File& fftwLibraryFile);

    /** Starts measuring the piece: the next frames fed are those from bounds.inputStart on. */
    void start (const Bounds& bounds);
    /** Reserves room for the blocks of the given number of seconds (after start). */
    void reserveSeconds (double seconds) { energies.reserveSeconds (seconds); }
    /** Measures the next numberOfSamples samples (in order, from inputStart up to inputEnd). */
    void process (const float* samples, int numberOfSamples);
    /** process on each of count pieces (one channel each, at one rate: the channels of a piece, or
        of several pieces) with numberOfSamples[i] samples of its own: each measures what it would
        alone, with the K-weighting of the channels run side by side. */
    static void processChannels (LoudnessPiece* const* pieces, const float* const* samples, const int* numberOfSamples, int count);
    /** Ends the piece after its last input frame: reads the partial chunk, and for the last piece
        one chunk of silence that brings the last samples through the up-sampler's delay. */
    void finish();

    /** What the piece measured (complete after finish). */
    const Summary& getSummary() const noexcept { return summary; }

    /** False when FFTW could not be loaded: no true-peak readings are taken. */
    bool isTruePeakAvailable() const noexcept { return truePeakMeter.isLibraryLoaded(); }

private:
    /** Pieces whose K-weighting runs side by side at most. */
    static constexpr int lanes = 4;

    /** Counts the overflows and non-finite samples of a call and takes the own frames' sample peak;
        returns the samples to filter (non-finite ones put to 0). */
    const float* checkSamples (const float* samples, int numberOfSamples, int ownOffset, int ownCount);
    void feedTruePeak (const float* samples, int numberOfSamples);
    void measureTruePeakChunk();

    LoudnessBlockEnergies energies;
    dsp::TruePeakMeter truePeakMeter;
    juce::AudioBuffer<float> chunk;
    Bounds bounds;
    Summary summary;
    int samplesInChunk = 0;
    /** The next frame fed, and the frame where the chunk being filled starts. */
    long long position = 0, chunkStart = 0;
    /** The first chunk whose reading is the piece's own, and the chunk after its last (-1: none). */
    long long firstOwnChunk = 0, endOfOwnChunks = -1;
    /** The largest sample of the previous chunk's second half, which the next reading covers. */
    float previousHalfPeak = 0.0f;
    long long previousHalfPeakPosition = 0;
    /** The samples of a call that held non-finite ones, with 0 in their place. */
    std::vector<float> finiteSamples;
};
} // namespace quarn::loudness
