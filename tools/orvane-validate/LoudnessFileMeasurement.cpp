#include "LoudnessFileMeasurement.h"

#include "FfmpegAudioDecoder.h"
#include "LoudnessChannelLayout.h"
#include "LoudnessHistoryMeasurement.h"
#include "PcmFileReader.h"
#include "PieceScheduler.h"

#include "plugin/validationio/ValidationAudioFile.h"
#include "quarn/dsp/FftwRunner.h"

#include <cstring>
#include <optional>
#include <vector>

using namespace orvane;

namespace
{
/** Frames compared between FFmpeg's decoder and the reader by offset before the reader is trusted. */
constexpr int framesCompared = 4096;

/** Whether the first frames read by offset are those the decoder decodes, bit for bit (the decoder
    is read from its start, so it is used for nothing else afterwards). */
bool readsAsTheDecoder (FfmpegAudioDecoder& decoder, const PcmFileReader& reader)
{
    const int channels = reader.getNumberOfChannels();
    const int frames = (int)std::min<long long> (framesCompared, reader.getNumberOfFrames());
    juce::AudioBuffer<float> decoded (channels, frames), read (channels, frames);
    std::vector<char> scratch;
    juce::String error;
    if (decoder.read (decoded.getArrayOfWritePointers(), frames) != frames || !reader.read (0, frames, read.getArrayOfWritePointers(), scratch, error))
        return false;
    for (int c = 0; c < channels; ++c)
        if (std::memcmp (decoded.getReadPointer (c), read.getReadPointer (c), (size_t)frames * sizeof (float)) != 0)
            return false;
    return true;
}

/** One warning about a file that holds less than its header claims, with the real figures. FFmpeg
    takes a WAV or AIFF header's length as no more than the file holds, so its own length note
    there tells only of a cut last frame; the validation run's opening of the same file gives what
    the header claims. */
void addLengthNote (juce::StringArray& notes, const juce::String& path, const FfmpegAudioDecoder& decoder)
{
    const int cutBytes = decoder.getCutFrameBytes();
    const auto cutFrame = juce::String (cutBytes) + (cutBytes == 1 ? " byte" : " bytes") + " of a cut frame";
    const auto container = decoder.getContainerDescription();
    if (path != "-" && (container == "a WAV file" || container == "an AIFF file"))
    {
        for (int i = notes.size(); --i >= 0;)
            if (notes[i].contains (" header claims "))
                notes.remove (i);
        const orvane::ValidationAudioFile opened (juce::File::getCurrentWorkingDirectory().getChildFile (path));
        for (const auto& note : opened.getNotes())
            if (note.contains (" header claims "))
            {
                auto text = note.replace ("; playing what it holds", "; measured what it holds");
                if (cutBytes > 0)
                    text = text.replace (" s); measured", " s) and " + cutFrame + "; measured");
                notes.add (text);
                return;
            }
    }
    if (cutBytes > 0)
        notes.add ("WARNING: the file ends in " + cutFrame + ", left out");
}

LoudnessFileMeasurement::Result failure (LoudnessFileMeasurement::Result result, int code, const juce::String& message)
{
    result.errorCode = code;
    result.error = message;
    return result;
}
} // namespace

LoudnessFileMeasurement::Result LoudnessFileMeasurement::measure (const juce::String& path, std::unique_ptr<quarn::loudness::LoudnessMeter>& meter,
                                                                  const ProgressCallback& progress)
{
    return measure (path, meter, progress, Request());
}

LoudnessFileMeasurement::Result LoudnessFileMeasurement::measure (const juce::String& path, std::unique_ptr<quarn::loudness::LoudnessMeter>& meter,
                                                                  const ProgressCallback& progress, const Request& request)
{
    Result result;
    result.file = path;

    FfmpegAudioDecoder decoder;
    if (!decoder.open (path, request.audioStream))
        return failure (result, decoder.getProblem() == FfmpegAudioDecoder::Problem::unsupportedFormat ? unsupportedFormat : fileNotReadable,
                        decoder.getError());

    result.sampleRate = decoder.getSampleRate();
    result.channels = decoder.getNumberOfChannels();

    if (result.sampleRate < lowestSampleRate || result.sampleRate > highestSampleRate)
        return failure (result, unsupportedSampleRate, "sample rate of " + juce::String (result.sampleRate) + " Hz not supported (8000 to 384000 Hz)");
    if (result.channels < 1 || result.channels > FfmpegAudioDecoder::maximumChannels)
        return failure (result, unsupportedChannelCount, juce::String (result.channels) + " channels not supported (1 to " + juce::String (FfmpegAudioDecoder::maximumChannels) + ")");

    // Each channel weighted by its role in the file's layout (or by the channel count without one).
    const LoudnessChannelLayout layout (decoder.getChannelIds(), result.channels);
    result.layout = layout.getName();
    result.channelNames = layout.getChannelNames();
    const auto weights = layout.getWeights();
    if (meter == nullptr || meter->getChannelWeights() != weights || meter->getSampleRate() != result.sampleRate)
        meter = std::make_unique<quarn::loudness::LoudnessMeter> (weights, result.sampleRate, quarn::dsp::FftwRunner::getDefaultLibraryFile());
    else
        meter->reset();
    if (!meter->isTruePeakAvailable())
        return failure (result, runFailed, "the FFTW library is missing, so the true peak cannot be measured");

    std::optional<LoudnessHistoryMeasurement> history;
    if (request.history)
        history.emplace (result.channels, result.sampleRate, meter->getChannelWeights(), request.crestFactor, request.averaging);

    // A file that can be read at any frame is read in pieces on every thread at once; any other is
    // decoded from start to end while the decoded pieces are measured on the other threads. The
    // plot's history needs every frame in order, so it is collected from the decoded pieces.
    const int threads = juce::jmax (1, request.threads);
    PieceScheduler::Outcome outcome;
    bool measured = false;
    PcmFileReader byOffset;
    auto* decoding = &decoder;
    FfmpegAudioDecoder fromTheStart;
    if (!history && byOffset.open (path, request.audioStream) && byOffset.getNumberOfChannels() == result.channels)
    {
        if (readsAsTheDecoder (decoder, byOffset))
        {
            outcome = PieceScheduler::measureByOffset (byOffset, result.sampleRate, threads, progress);
            measured = true;
        }
        else if (!fromTheStart.open (path, request.audioStream))
            return failure (result, fileNotReadable, fromTheStart.getError());
        else
            decoding = &fromTheStart;
    }
    if (!measured)
        outcome = PieceScheduler::measureDecoded (*decoding, result.sampleRate, result.channels, threads, history ? &*history : nullptr, progress);
    const juce::int64 position = outcome.frames;
    const bool decodeFailed = outcome.failed;

    result.notes = decoding->getNotes();
    if (layout.getNote().isNotEmpty())
        result.notes.add (layout.getNote());
    addLengthNote (result.notes, path, *decoding);
    result.seconds = (double)position / result.sampleRate;
    if (decodeFailed)
        return failure (result, fileNotReadable, outcome.error);
    // A file of no audio would read as a measurement of nothing that succeeded.
    if (position == 0)
        return failure (result, unsupportedFormat, (decoder.getContainerDescription().isNotEmpty() ? decoder.getContainerDescription() : juce::String ("a file")) + " that holds no audio (0 frames)");

    result.measures = quarn::loudness::LoudnessMeter::measuresOf (outcome.channels, meter->getChannelWeights(), result.sampleRate, meter->isTruePeakAvailable());
    if (history)
    {
        result.history.emplace();
        result.history->fileName = path == "-" ? juce::String ("standard input") : juce::File::getCurrentWorkingDirectory().getChildFile (path).getFileName();
        history->finish (*result.history);
    }
    return result;
}
