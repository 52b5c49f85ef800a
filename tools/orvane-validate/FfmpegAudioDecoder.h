#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

/** Decodes one audio stream of a file (or of standard input) through FFmpeg's libraries into float
    samples, one array per channel, at the stream's own rate: never resampled, never remixed. The
    length is the programme's own: the encoder delay and padding the container declares (MP3's LAME
    header, MPEG-4 edit lists, Opus pre-skip) are removed as FFmpeg's decoders apply them.

    A file that cannot be decoded is refused with a message naming what it is ("a text file", "an
    MPEG-4 file without an audio stream").

    Threads: one decoder is used by one thread at a time; several decoders may run at once.
*/
class FfmpegAudioDecoder
{
public:
    enum class Problem
    {
        none,
        /** Missing, unreadable, not a regular file, or damaged beyond decoding. */
        notReadable,
        /** Readable but not audio FFmpeg decodes (a text file, a picture, a video without sound). */
        unsupportedFormat
    };

    /** The most channels a stream may have. */
    static constexpr int maximumChannels = 24;

    FfmpegAudioDecoder();
    ~FfmpegAudioDecoder();

    /** Opens the file named by path ("-" for standard input) and its audioStream-th audio stream
        (0 the first). False with a reason (getProblem, getError) when it cannot be decoded. */
    bool open (const juce::String& path, int audioStream = 0);

    Problem getProblem() const noexcept { return problem; }
    juce::String getError() const { return error; }
    /** Notes about the file (damaged packets skipped, …), for the user. */
    juce::StringArray getNotes() const { return notes; }
    /** The bytes of an uncompressed file's last frame when it is cut short (left out), else 0. */
    int getCutFrameBytes() const noexcept { return cutFrameBytes; }

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumberOfChannels() const noexcept { return channels; }
    /** FFmpeg's channel of each of the stream's channels (AVChannel values), empty when the file
        declares no layout (only a channel count). */
    const std::vector<int>& getChannelIds() const noexcept { return channelIds; }
    /** What the file is, for messages ("an MPEG-4 file", "a FLAC file"). */
    juce::String getContainerDescription() const { return containerDescription; }

    /** Decodes up to maximumFrames frames into destination[channel][0 …]; returns the frames written,
        0 at the end of the stream, or -1 after an error (getError). */
    int read (float* const* destination, int maximumFrames);

    /** The fraction of the input read so far (0 … 1), by bytes; 0 when the size is not known. */
    double getProgress() const;

private:
    bool fail (Problem, const juce::String& message);
    bool decodeNextFrame();
    void noteEnd();
    void noteUndecodedPacket();
    bool isUncompressed() const noexcept;

    struct Codec;
    std::unique_ptr<Codec> codec;
    Problem problem = Problem::none;
    juce::String error, containerDescription;
    juce::StringArray notes;
    double sampleRate = 0.0;
    int channels = 0;
    std::vector<int> channelIds;

    /** The decoded frame's samples not yet handed out, per channel. */
    std::vector<std::vector<float>> pending;
    size_t pendingStart = 0, pendingFrames = 0;
    long long damagedPackets = 0, framesDecoded = 0, declaredFrames = 0;
    int declaredCodec = 0, lastPacketBytes = 0, cutFrameBytes = 0;
    bool endOfStream = false, endNoted = false;
};
