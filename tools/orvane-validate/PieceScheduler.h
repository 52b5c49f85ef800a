#pragma once

#include "quarn/loudness/LoudnessPiece.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

class FfmpegAudioDecoder;
class LoudnessHistoryMeasurement;
class PcmFileReader;

/** Measures one file in pieces, split in time, on several threads at once, and joins the pieces'
    summaries per channel in the file's order (quarn::loudness::LoudnessPiece), so that the result
    is what one pass from start to end measures.

    A file that can be read at any frame (PcmFileReader) is split into about two pieces per thread,
    each thread reading its pieces itself; a thread takes as many pieces at once as fill the
    K-weighting's four vector lanes with their channels (two of a stereo file), fed side by side. A file that must be decoded from start to end is decoded
    on the calling thread into piece buffers of a few seconds, handed to the workers through a
    bounded queue: the decoder and the workers meet only once per piece, and memory stays the same
    whatever the file's length (a few piece buffers; the summaries keep ten block energies per
    second and channel).

    Threads: the calling thread decodes (or measures pieces itself) and reports progress; the
    workers are its own, joined before a call returns.
*/
class PieceScheduler
{
public:
    /** Called on the calling thread now and then with the fraction of the file measured (0 … 1). */
    using ProgressCallback = std::function<void (double fraction)>;

    /** What the file measured: each channel's pieces joined from the start, or why it failed. */
    struct Outcome
    {
        std::vector<quarn::loudness::LoudnessPiece::Summary> channels;
        /** Frames measured. */
        long long frames = 0;
        /** Set when the file could not be read to its end (the error is then the reader's). */
        bool failed = false;
        juce::String error;
    };

    /** The shortest piece a file is split into, in 100 ms blocks: a longer pre-roll than this would
        cost more than it saves. */
    static constexpr int shortestPieceBlocks = 20;

    /** Measures the frames of the reader on threads threads (the calling one among them). */
    static Outcome measureByOffset (const PcmFileReader& reader, double sampleRate, int threads, const ProgressCallback& progress);

    /** Measures what the decoder decodes from its current place to its end, on threads workers
        beside the calling thread, which decodes; history (when not null) is fed every frame in order. */
    static Outcome measureDecoded (FfmpegAudioDecoder& decoder, double sampleRate, int channels, int threads,
                                   LoudnessHistoryMeasurement* history, const ProgressCallback& progress);

    /** The frames of a decoded piece at the rate for the channels: a few seconds (about four million
        bytes of samples), and at least four pre-rolls, a whole number of 100 ms blocks. */
    static long long decodedPieceFrames (double sampleRate, int channels);
};
