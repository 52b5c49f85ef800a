/*
 * Measures the loudness of one audio file on several threads: it cuts the file into pieces,
 * measures each with meters restarted for it, and appends the summaries per channel in file order.
 * Pieces start at multiples of a tenth of a second and are also fed earlier frames as pre-roll.
 * Where frames can be read at any offset, each thread takes groups of pieces and reads them
 * itself. Otherwise the calling thread decodes from start to end and passes filled buffers to
 * workers through two queues under one mutex. Either way, summaries are joined only after the
 * threads have ended without a failure.
 */
#include "PieceScheduler.h"

#include "FfmpegAudioDecoder.h"
#include "LoudnessHistoryMeasurement.h"
#include "PcmFileReader.h"

#include "quarn/dsp/FftwRunner.h"
#include "quarn/dsp/TruePeakMeter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

using quarn::loudness::LoudnessPiece;

namespace
{
/** Frames read by offset at a time: the buffer each reading thread keeps. */
constexpr int framesPerRead = 1 << 13;
/** The samples of one decoded piece buffer (four bytes each). */
constexpr long long samplesPerDecodedPiece = 1 << 20;

// The frames in a tenth of a second, rounded to the nearest: 4410 at 44100 Hz, 1103 at 11025 Hz.
// At least 1, because the callers divide by it.
long long samplesPerBlock (double rate)
{
    return std::max (1L, std::lround (rate / 10.0));
}

/** One thread's meters, one per channel, made when the thread measures its first piece. */
class ChannelPieces
{
public:
    ChannelPieces (int channelCount, double rate) :
        channels (channelCount),
        sampleRate (rate)
    {
    }

    // Fills the list on the first call and returns the same meters afterwards, so a caller has to
    // restart them for each piece.
    std::vector<std::unique_ptr<LoudnessPiece>>& get()
    {
        if (pieces.empty())
            for (int c = 0; c < channels; ++c)
                pieces.push_back (std::make_unique<LoudnessPiece> (sampleRate, quarn::dsp::TruePeakMeter::getUpsamplingFactorForSampleRate (sampleRate),
                                                                   quarn::dsp::FftwRunner::getDefaultLibraryFile()));
        return pieces;
    }

    /** The meters of get(), for LoudnessPiece::processChannels. */
    std::vector<LoudnessPiece*> pointers()
    {
        // These pointers are borrowed: they stay valid as long as this object lives, since the
        // list is not changed once filled.
        std::vector<LoudnessPiece*> all;
        for (auto& piece : get())
            all.push_back (piece.get());
        return all;
    }

private:
    const int channels;
    const double sampleRate;
    std::vector<std::unique_ptr<LoudnessPiece>> pieces;
};

// Appends in the order of the outer vector, which must therefore be the order of the file. A piece
// without summaries adds nothing.
std::vector<LoudnessPiece::Summary> join (const std::vector<std::vector<LoudnessPiece::Summary>>& pieces, int channels)
{
    std::vector<LoudnessPiece::Summary> joined ((size_t)channels);
    for (const auto& piece : pieces)
        for (size_t c = 0; c < piece.size() && c < joined.size(); ++c)
            joined[c].append (piece[c]);
    return joined;
}
} // namespace

long long PieceScheduler::decodedPieceFrames (double sampleRate, int channels)
{
    const auto block = samplesPerBlock (sampleRate);
    // At least four pre-rolls long, so that feeding the pre-roll again adds only about a quarter
    // to the work. A stereo file at 48000 Hz gives 1048576 / 2 = 524288 frames if that is the
    // larger value, cut to 109 whole blocks of 4800, which is 523200.
    const auto frames = std::max (samplesPerDecodedPiece / std::max (1, channels), 4 * LoudnessPiece::preRollFrames (sampleRate));
    return std::max (block, frames / block * block);
}

// The calling thread works through the groups beside the threads it starts, and all of them use
// the one reader, whose read takes an offset and a scratch buffer and changes no state of its own.
PieceScheduler::Outcome PieceScheduler::measureByOffset (const PcmFileReader& reader, double sampleRate, int threads, const ProgressCallback& progress)
{
    const int channels = reader.getNumberOfChannels();
    const long long frames = reader.getNumberOfFrames();
    const long long block = samplesPerBlock (sampleRate);
    // Rounded up, so that a partial block at the end counts: 100000 frames in blocks of 4800 make
    // 21 blocks.
    const long long blocks = (frames + block - 1) / block;
    // Two pieces (or groups of pieces, below) per thread, so that a thread held up by others on the
    // machine leaves less to wait for.
    const long long preRoll = LoudnessPiece::preRollFrames (sampleRate);
    // A single thread gets the whole file as one piece. A short file gets fewer pieces, so that
    // none falls below shortestPieceBlocks unless it is the only one; an empty file still gets
    // one.
    const int pieceCount = (int)std::max (1LL, std::min ((long long)(threads > 1 ? 2 * threads : 1), blocks / shortestPieceBlocks));

    // A thread measures pieces side by side, as many as fill the K-weighting's four vector lanes
    // with their channels (two of a stereo file): it takes them from the queue together.
    const int piecesPerGroup = std::max (1, 4 / std::max (1, channels));
    // Rounded up: seven pieces in groups of two make four groups, the last with one member.
    const int groupCount = (pieceCount + piecesPerGroup - 1) / piecesPerGroup;

    // Sized before the threads start and not resized while they run. Each piece has its own slot,
    // so threads write their summaries without a lock.
    std::vector<std::vector<LoudnessPiece::Summary>> summaries ((size_t)pieceCount);
    std::atomic<int> nextGroup{0};
    std::atomic<long long> framesDone{0};
    std::atomic<bool> failed{false};
    std::mutex errorMutex;
    juce::String error;

    const auto work = [&] (bool reportProgress)
    {
        std::vector<std::unique_ptr<ChannelPieces>> meters;
        std::vector<juce::AudioBuffer<float>> samples;
        for (int m = 0; m < piecesPerGroup; ++m)
        {
            meters.push_back (std::make_unique<ChannelPieces> (channels, sampleRate));
            samples.emplace_back (channels, framesPerRead);
        }
        // Each member's meters as processChannels takes them, listed once (when first used).
        std::vector<std::vector<LoudnessPiece*>> memberPointers ((size_t)piecesPerGroup);
        // One buffer serves all members, because read has converted its bytes to floats before the
        // next member is read.
        std::vector<char> scratch;
        std::vector<LoudnessPiece*> fed;
        std::vector<const float*> fedSamples;
        std::vector<int> fedCounts;
        // The atomic counter hands each group to exactly one thread. After a failure no further
        // group is begun.
        for (int g = nextGroup++; g < groupCount && !failed; g = nextGroup++)
        {
            const int firstPiece = g * piecesPerGroup, members = std::min (piecesPerGroup, pieceCount - firstPiece);
            std::vector<LoudnessPiece::Bounds> bounds;
            std::vector<long long> at;
            for (int m = 0; m < members; ++m)
            {
                const int p = firstPiece + m;
                const bool last = p + 1 == pieceCount;
                // Multiplying before dividing spreads the remainder: 10 blocks in 4 pieces start
                // at blocks 0, 2, 5 and 7. One piece's end is computed like the next one's start,
                // so there is no gap or overlap.
                const auto start = blocks * p / pieceCount * block;
                // The last piece ends at the last frame, not at a block boundary, as the final
                // block may be partial.
                const auto end = last ? frames : blocks * (p + 1) / pieceCount * block;
                bounds.push_back (LoudnessPiece::boundsFor (start, end, last, frames, preRoll));
                at.push_back (bounds.back().inputStart);
                for (auto& piece : meters[(size_t)m]->get())
                    piece->start (bounds.back());
            }
            // Each piece is read and fed in steps of framesPerRead from its input's start, as alone.
            for (;;)
            {
                fed.clear();
                fedSamples.clear();
                fedCounts.clear();
                for (int m = 0; m < members && !failed; ++m)
                {
                    // A member whose input is used up drops out while the others go on, so a step
                    // may feed fewer channels than the one before.
                    if (at[(size_t)m] >= bounds[(size_t)m].inputEnd)
                        continue;
                    const int count = (int)std::min<long long> (framesPerRead, bounds[(size_t)m].inputEnd - at[(size_t)m]);
                    auto& buffer = samples[(size_t)m];
                    juce::String readError;
                    if (!reader.read (at[(size_t)m], count, buffer.getArrayOfWritePointers(), scratch, readError))
                    {
                        const std::lock_guard<std::mutex> lock (errorMutex);
                        // Only the thread that sets the flag first stores its message; later
                        // failures do not replace it.
                        if (!failed.exchange (true))
                            error = readError;
                        break;
                    }
                    auto& pointers = memberPointers[(size_t)m];
                    if (pointers.empty())
                        pointers = meters[(size_t)m]->pointers();
                    for (int c = 0; c < channels; ++c)
                    {
                        fed.push_back (pointers[(size_t)c]);
                        fedSamples.push_back (buffer.getReadPointer (c));
                        fedCounts.push_back (count);
                    }
                    at[(size_t)m] += count;
                    framesDone += count;
                }
                // Nothing was fed when every member has reached its inputEnd.
                if (fed.empty() || failed)
                    break;
                LoudnessPiece::processChannels (fed.data(), fedSamples.data(), fedCounts.data(), (int)fed.size());
                // Only the calling thread reports, but the count covers all threads. It includes
                // pre-roll frames, which are read more than once, hence the limit of 1.0.
                if (reportProgress && progress)
                    progress (std::min (1.0, (double)framesDone.load() / (double)std::max (1LL, frames)));
            }
            for (int m = 0; m < members; ++m)
            {
                // After a failure these summaries may cover only part of a piece; they are then
                // left out of the outcome.
                auto& summary = summaries[(size_t)(firstPiece + m)];
                summary.clear();
                for (auto& piece : meters[(size_t)m]->get())
                {
                    piece->finish();
                    summary.push_back (piece->getSummary());
                }
            }
        }
    };

    std::vector<std::thread> workers;
    // Counts from 1 because the calling thread is one of the threads, and starts no more than
    // there are groups.
    for (int t = 1; t < std::min (threads, groupCount); ++t)
        workers.emplace_back ([&work]
                              { work (false); });
    work (true);
    for (auto& worker : workers)
        worker.join();

    Outcome outcome;
    // The workers have been joined, so the flag and the message can be read without the mutex.
    outcome.failed = failed;
    outcome.error = error;
    outcome.frames = frames;
    if (!outcome.failed)
        outcome.channels = join (summaries, channels);
    return outcome;
}

// The calling thread decodes and feeds the history, while workers measure. A buffer belongs to one
// side at a time: taken from free, filled, queued in ready, measured, and returned to free.
PieceScheduler::Outcome PieceScheduler::measureDecoded (FfmpegAudioDecoder& decoder, double sampleRate, int channels, int threads,
                                                        LoudnessHistoryMeasurement* history, const ProgressCallback& progress)
{
    struct Buffer
    {
        juce::AudioBuffer<float> samples;
        LoudnessPiece::Bounds bounds;
        size_t index = 0;
    };

    const long long preRoll = LoudnessPiece::preRollFrames (sampleRate);
    const long long pieceFrames = decodedPieceFrames (sampleRate, channels);
    // Must also hold the one frame that is decoded past a piece's input.
    const int capacity = (int)(preRoll + 3 * LoudnessPiece::truePeakChunkSize + pieceFrames);
    const int workerCount = std::max (1, threads);

    // The buffers: one being decoded into, one per worker being measured, and the rest ready.
    std::mutex mutex;
    std::condition_variable bufferFree, pieceReady;
    std::vector<std::unique_ptr<Buffer>> storage;
    std::deque<Buffer*> free, ready;
    bool decodingDone = false;
    std::vector<std::vector<LoudnessPiece::Summary>> summaries;
    // The decoding thread keeps its current buffer while it waits for the next, so a single buffer
    // would block it for good.
    for (int b = 0; b < workerCount + 2; ++b)
    {
        storage.push_back (std::make_unique<Buffer>());
        storage.back()->samples.setSize (channels, capacity);
        free.push_back (storage.back().get());
    }

    std::vector<std::thread> workers;
    for (int w = 0; w < workerCount; ++w)
        workers.emplace_back ([&]
                              {
            ChannelPieces meters (channels, sampleRate);
            for (;;)
            {
                Buffer* buffer = nullptr;
                {
                    std::unique_lock<std::mutex> lock (mutex);
                    pieceReady.wait (lock, [&] { return decodingDone || !ready.empty(); });
                    // Tested after the wait instead of decodingDone, so that pieces still queued
                    // when decoding stops are measured before the worker leaves.
                    if (ready.empty())
                        return;
                    buffer = ready.front();
                    ready.pop_front();
                }
                const auto pieces = meters.pointers();
                std::vector<LoudnessPiece::Summary> measured;
                for (auto* piece : pieces)
                    piece->start (buffer->bounds);
                const std::vector<int> counts ((size_t)channels, (int)(buffer->bounds.inputEnd - buffer->bounds.inputStart));
                LoudnessPiece::processChannels (pieces.data(), buffer->samples.getArrayOfReadPointers(), counts.data(), channels);
                for (auto* piece : pieces)
                {
                    piece->finish();
                    measured.push_back (piece->getSummary());
                }
                // Taken only after measuring, so workers measure in parallel. The slot needs the
                // lock because acquire may move the whole vector when it grows.
                const std::lock_guard<std::mutex> lock (mutex);
                summaries[buffer->index] = std::move (measured);
                free.push_back (buffer);
                bufferFree.notify_one();
            } });

    const auto acquire = [&]
    {
        std::unique_lock<std::mutex> lock (mutex);
        // Holds decoding back when the workers are slower, which bounds the memory used.
        bufferFree.wait (lock, [&]
                         { return !free.empty(); });
        auto* buffer = free.front();
        free.pop_front();
        // Only the decoding thread calls this, in file order, so the index is the piece's place in
        // the file.
        buffer->index = summaries.size();
        summaries.emplace_back();
        return buffer;
    };
    const auto dispatch = [&] (Buffer* buffer)
    {
        // Must come before queueing: afterwards a worker may free the buffer, and it could be
        // refilled.
        if (history != nullptr)
        {
            // Every frame in order, each once: the piece's own frames.
            const auto offset = (int)(buffer->bounds.start - buffer->bounds.inputStart);
            const auto count = (int)(std::min (buffer->bounds.end, buffer->bounds.inputEnd) - buffer->bounds.start);
            std::vector<const float*> own;
            for (int c = 0; c < channels; ++c)
                own.push_back (buffer->samples.getReadPointer (c) + offset);
            if (count > 0)
                history->process (own.data(), count);
        }
        const std::lock_guard<std::mutex> lock (mutex);
        ready.push_back (buffer);
        pieceReady.notify_one();
    };

    Outcome outcome;
    long long position = 0;
    auto* current = acquire();
    // The length is passed as -1 because it is not known until the decoder runs out.
    current->bounds = LoudnessPiece::boundsFor (0, pieceFrames, false, -1, preRoll);
    for (;;)
    {
        // Decoded up to one frame past the piece's input, which tells whether more follows.
        const auto wanted = current->bounds.inputEnd + 1 - position;
        std::vector<float*> into;
        for (int c = 0; c < channels; ++c)
            into.push_back (current->samples.getWritePointer (c) + (position - current->bounds.inputStart));
        const int got = decoder.read (into.data(), (int)wanted);
        if (got < 0)
        {
            outcome.failed = true;
            outcome.error = decoder.getError();
            break;
        }
        position += got;
        if (progress)
            progress (decoder.getProgress());
        // A short read is taken as the end of the file.
        const bool ended = got < wanted;
        if (ended && position <= current->bounds.end)
        {
            // The last piece: its own frames end with the file (a piece before it ends only where
            // frames follow, so it holds at least one, unless the file holds none).
            current->bounds = LoudnessPiece::boundsFor (current->bounds.start, position, true, position, preRoll);
            dispatch (current);
            break;
        }
        // A worker feeds everything up to inputEnd, so the bounds are made again with the frames
        // really decoded, in case the file ended between end and inputEnd.
        current->bounds = LoudnessPiece::boundsFor (current->bounds.start, current->bounds.end, false, position, preRoll);
        auto* next = acquire();
        const auto nextStart = current->bounds.end;
        // If the file ended past this piece, the rest is the last piece and is already decoded.
        // With a piece ending at 1000 and input up to 1100, a file of 1030 frames leaves frames
        // 1000 to 1030.
        next->bounds = ended ? LoudnessPiece::boundsFor (nextStart, position, true, position, preRoll)
                             : LoudnessPiece::boundsFor (nextStart, nextStart + pieceFrames, false, -1, preRoll);
        // The next piece's pre-roll (and what was decoded past this piece) is already here.
        for (int c = 0; c < channels; ++c)
            next->samples.copyFrom (c, 0, current->samples, c, (int)(next->bounds.inputStart - current->bounds.inputStart),
                                    (int)(position - next->bounds.inputStart));
        // Only after the copy, since a queued buffer may be reused.
        dispatch (current);
        current = next;
        if (ended)
        {
            dispatch (current);
            break;
        }
    }

    {
        // Set under the mutex, so that a worker between testing its condition and sleeping cannot
        // miss the wake-up, which would make the join wait forever.
        const std::lock_guard<std::mutex> lock (mutex);
        decodingDone = true;
    }
    pieceReady.notify_all();
    for (auto& worker : workers)
        worker.join();

    // The frames actually decoded, also after a failure.
    outcome.frames = position;
    if (!outcome.failed)
        outcome.channels = join (summaries, channels);
    return outcome;
}
