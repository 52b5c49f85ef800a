/*
 * Decodes one audio stream of a file, or of standard input, into float samples kept per channel.
 * open() checks the path, sets up FFmpeg's demuxer and decoder and decodes one frame ahead, so
 * that rate and channel count are settled before the first read(). read() hands out the pending
 * samples and calls decodeNextFrame() whenever they run out. Failures go through fail(), which
 * stores the problem and frees the decoder, after which read() returns -1. Packets that cannot be
 * decoded do not stop the run: they are counted, and noteEnd() turns the counts into warnings once
 * the end is reached.
 */
#include "FfmpegAudioDecoder.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
}

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

// Owns the FFmpeg objects of one open input. It is defined here, so the class needs FFmpeg's types
// in this source alone.
struct FfmpegAudioDecoder::Codec
{
    // FFmpeg's free functions accept pointers that are still null, so an input that open() gave up
    // halfway is released the same way as a complete one.
    ~Codec()
    {
        av_frame_free (&frame);
        av_packet_free (&packet);
        avcodec_free_context (&context);
        avformat_close_input (&format);
    }

    AVFormatContext* format = nullptr;
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    // Stays -1 until open() finds the wanted stream, which is how it notices a stream number that
    // is too high.
    int streamIndex = -1;
    // Set once the decoder has been told that no more packets come; from then on it is just
    // emptied.
    bool draining = false;
};

namespace
{
juce::String ffmpegError (int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror (code, text, sizeof (text));
    return text;
}

/** Whether the first bytes of a file look like text: no control bytes but white space and escape,
    and well-formed UTF-8 (a sequence cut at the end of the sample is allowed). */
bool looksLikeText (const juce::String& path)
{
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    unsigned char bytes[4096];
    const auto count = ::read (fd, bytes, sizeof (bytes));
    ::close (fd);
    // An empty or unreadable file does not count as text, which leaves the verdict to the steps
    // after this check.
    if (count <= 0)
        return false;
    for (ssize_t i = 0; i < count;)
    {
        const unsigned char b = bytes[i];
        if (b < 0x80)
        {
            if (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f' && b != 0x1b)
                return false;
            if (b == 0x7f)
                return false;
            ++i;
            continue;
        }
        // The lead byte gives the number of continuation bytes: 0xC3 one, 0xE2 two, 0xF0 three. A
        // stray continuation byte such as 0x80, the overlong leads 0xC0 and 0xC1 and anything
        // above 0xF4 give -1, so the file is not text.
        const int following = (b & 0xe0) == 0xc0 && b >= 0xc2 ? 1 : (b & 0xf0) == 0xe0            ? 2
                                                                : (b & 0xf8) == 0xf0 && b <= 0xf4 ? 3
                                                                                                  : -1;
        if (following < 0)
            return false;
        // Bytes past the sample are not checked. With a full sample of 4096 bytes and a three-byte
        // lead at index 4095, neither following byte is tested, i becomes 4098 and the loop ends
        // with the file still taken for text.
        for (int k = 1; k <= following; ++k)
            if (i + k < count && (bytes[i + k] & 0xc0) != 0x80)
                return false;
        i += 1 + following;
    }
    return true;
}

/** "an MPEG-4 file", "a FLAC file", … for the demuxer FFmpeg chose. */
juce::String describeContainer (const AVFormatContext& format)
{
    const juce::String name (format.iformat->name);
    // A demuxer's name can be a comma-separated list of formats, such as "matroska,webm"; its
    // first entry is enough to tell them apart.
    const auto first = name.upToFirstOccurrenceOf (",", false, false);
    if (first == "mov")
    {
        // QuickTime's brand is padded with spaces to four characters, hence the comparison of its
        // start.
        const auto* brand = av_dict_get (format.metadata, "major_brand", nullptr, 0);
        return brand != nullptr && juce::String (brand->value).startsWith ("qt") ? "a QuickTime file" : "an MPEG-4 file";
    }
    struct Known
    {
        const char* demuxer;
        const char* description;
    };
    static const Known known[] = {
        {"matroska", "a Matroska file"}, {"ogg", "an Ogg file"}, {"wav", "a WAV file"}, {"w64", "a Wave64 file"}, {"aiff", "an AIFF file"}, {"caf", "a CAF file"}, {"flac", "a FLAC file"}, {"mp3", "an MP3 file"}, {"wv", "a WavPack file"}, {"mxf", "an MXF file"}, {"avi", "an AVI file"}, {"aac", "an AAC file"}, {"asf", "a Windows Media file"}, {"mpegts", "an MPEG transport stream"}, {"mpeg", "an MPEG program stream"}, {"image2", "a picture"}, {"tty", "a text file"}};
    for (const auto& k : known)
        if (first == k.demuxer)
            return k.description;
    // FFmpeg names its demuxers for single pictures after the picture format, as in "png_pipe".
    if (name.endsWith ("_pipe"))
        return "a picture";
    const juce::String longName (format.iformat->long_name != nullptr ? format.iformat->long_name : format.iformat->name);
    return "a file of the format " + longName;
}

// The log level belongs to the whole process and decoders can be opened on several threads, so it
// is set exactly once.
void quietenLibraries()
{
    static std::once_flag once;
    std::call_once (once, []
                    { av_log_set_level (AV_LOG_QUIET); });
}
} // namespace

// Constructor and destructor are defined here because destroying the codec pointer needs the
// complete Codec type.
FfmpegAudioDecoder::FfmpegAudioDecoder() = default;
FfmpegAudioDecoder::~FfmpegAudioDecoder() = default;

// Returns false so that a caller can report and leave in one statement. The codec is destroyed
// here, so references into it, like the one decodeNextFrame() holds, must not be used afterwards.
bool FfmpegAudioDecoder::fail (Problem kind, const juce::String& message)
{
    problem = kind;
    error = message;
    codec.reset();
    return false;
}

// The stream number counts audio streams alone, not the container's index. Use a fresh object for
// each input: an earlier problem, pending samples and counts are not cleared here.
bool FfmpegAudioDecoder::open (const juce::String& path, int audioStream)
{
    quietenLibraries();
    codec = std::make_unique<Codec>();
    // The checks on the path are skipped for standard input; sampling its first bytes would also
    // take them away from the demuxer.
    const bool standardInput = path == "-";
    juce::String url = "pipe:0";
    if (!standardInput)
    {
        const auto absolute = juce::File::getCurrentWorkingDirectory().getChildFile (path).getFullPathName();
        struct stat status = {};
        if (::stat (absolute.toRawUTF8(), &status) != 0)
            return fail (Problem::notReadable, errno == ENOENT ? juce::String ("no such file") : "cannot be read (" + juce::String (std::strerror (errno)) + ")");
        // Only a regular file: a FIFO or a device could block the reader for ever.
        if (!S_ISREG (status.st_mode))
            return fail (Problem::notReadable, S_ISDIR (status.st_mode)    ? "is a folder, not an audio file"
                                               : S_ISFIFO (status.st_mode) ? "is a FIFO (named pipe), not a regular file"
                                               : S_ISSOCK (status.st_mode) ? "is a socket, not a regular file"
                                                                           : "is a device, not a regular file");
        // stat() succeeds on a file without read permission, so permission is asked for separately
        // to give a clear message.
        if (::access (absolute.toRawUTF8(), R_OK) != 0)
            return fail (Problem::notReadable, "cannot be read (" + juce::String (std::strerror (errno)) + ")");
        if (status.st_size == 0)
            return fail (Problem::unsupportedFormat, "is an empty file");
        // FFmpeg would read a text file as a playlist or as text art; neither is audio.
        if (looksLikeText (absolute))
            return fail (Problem::unsupportedFormat, "is a text file, not an audio file");
        // The "file:" protocol only: a name such as "concat:a|b" or "http://…" stays a file name.
        url = "file:" + absolute;
    }

    AVDictionary* options = nullptr;
    // The whitelist also holds for whatever a demuxer opens on its own, so a container that refers
    // to other resources cannot reach the network through them.
    av_dict_set (&options, "protocol_whitelist", standardInput ? "pipe" : "file", 0);
    // On failure FFmpeg frees the context and sets the pointer to null, so Codec's destructor has
    // nothing left to close. The options hold the entries that were not used and have to be freed
    // in either case.
    const int opened = avformat_open_input (&codec->format, url.toRawUTF8(), nullptr, &options);
    av_dict_free (&options);
    // Invalid data means that the content was not recognised, a matter of format; other errors
    // count as a failure to read.
    if (opened < 0)
        return fail (opened == AVERROR_INVALIDDATA ? Problem::unsupportedFormat : Problem::notReadable,
                     opened == AVERROR_INVALIDDATA ? juce::String ("is not an audio or video file of a format FFmpeg reads")
                                                   : "cannot be read (" + ffmpegError (opened) + ")");
    containerDescription = describeContainer (*codec->format);
    if (const int found = avformat_find_stream_info (codec->format, nullptr); found < 0)
        return fail (Problem::unsupportedFormat, "is " + containerDescription + " whose streams cannot be read (" + ffmpegError (found) + ")");

    int audioStreams = 0;
    for (unsigned s = 0; s < codec->format->nb_streams; ++s)
    {
        if (codec->format->streams[s]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        // For a video stream followed by two audio streams and audioStream 1, the comparison sees
        // 0 at index 1 and 1 at index 2, so streamIndex becomes 2. The loop runs on to the end
        // because the error message needs the total.
        if (audioStreams++ == audioStream)
            codec->streamIndex = (int)s;
    }
    if (audioStreams == 0)
        return fail (Problem::unsupportedFormat, "is " + containerDescription + " without an audio stream");
    if (codec->streamIndex < 0)
        return fail (Problem::unsupportedFormat, "is " + containerDescription + " with " + juce::String (audioStreams) + (audioStreams == 1 ? " audio stream" : " audio streams") + ", so it has no audio stream " + juce::String (audioStream) + " (counted from 0)");
    for (unsigned s = 0; s < codec->format->nb_streams; ++s)
        if ((int)s != codec->streamIndex)
            codec->format->streams[s]->discard = AVDISCARD_ALL;

    const auto* parameters = codec->format->streams[codec->streamIndex]->codecpar;
    const auto* decoder = avcodec_find_decoder (parameters->codec_id);
    if (decoder == nullptr)
        return fail (Problem::unsupportedFormat, "is " + containerDescription + " whose audio (" + avcodec_get_name (parameters->codec_id) + ") FFmpeg cannot decode");
    codec->context = avcodec_alloc_context3 (decoder);
    codec->packet = av_packet_alloc();
    codec->frame = av_frame_alloc();
    if (codec->context == nullptr || codec->packet == nullptr || codec->frame == nullptr)
        return fail (Problem::notReadable, "cannot be decoded (out of memory)");
    if (const int copied = avcodec_parameters_to_context (codec->context, parameters); copied < 0)
        return fail (Problem::unsupportedFormat, "is " + containerDescription + " whose audio cannot be decoded (" + ffmpegError (copied) + ")");
    // Copying the parameters leaves out the time base, without which the decoder cannot interpret
    // the packets' timestamps.
    codec->context->pkt_timebase = codec->format->streams[codec->streamIndex]->time_base;
    // Files are decoded several at once, one thread each.
    codec->context->thread_count = 1;
    if (const int started = avcodec_open2 (codec->context, decoder, nullptr); started < 0)
        return fail (Problem::unsupportedFormat, "is " + containerDescription + " whose audio (" + decoder->name + ") cannot be decoded (" + ffmpegError (started) + ")");

    // Both values may still be zero here; decodeNextFrame() then takes them from the first frame.
    sampleRate = parameters->sample_rate;
    channels = parameters->ch_layout.nb_channels;
    declaredCodec = (int)parameters->codec_id;
    // Converts from the stream's ticks to sample frames: 180000 ticks of 1/90000 s are 2 s, or
    // 96000 frames at 48000 Hz. noteEnd() compares this with what was really decoded.
    if (const auto* stream = codec->format->streams[codec->streamIndex]; stream->duration != AV_NOPTS_VALUE && stream->duration > 0 && sampleRate > 0.0)
        declaredFrames = av_rescale_q (stream->duration, stream->time_base, AVRational{1, (int)sampleRate});
    // The first frame settles what the header may leave open (AAC's layout, for one).
    if (!decodeNextFrame() && problem != Problem::none)
        return false;
    // A stream that ends without a single frame is no failure by itself, so the channel count may
    // still be missing at this point.
    if (channels < 1)
        return fail (Problem::unsupportedFormat, "is " + containerDescription + " whose audio has no channels");
    if (channels > maximumChannels)
        return fail (Problem::unsupportedFormat, juce::String (channels) + " channels not supported (1 to " + juce::String (maximumChannels) + ")");

    // The decoder's layout is preferred, as the first frame may have refined it, but just when its
    // channel count agrees with the one in use.
    const auto& layout = codec->context->ch_layout.nb_channels == channels ? codec->context->ch_layout : parameters->ch_layout;
    channelIds.clear();
    // A layout of another order does not name a speaker for each channel, so channelIds stays
    // empty.
    if (layout.order == AV_CHANNEL_ORDER_NATIVE || layout.order == AV_CHANNEL_ORDER_CUSTOM)
        for (int c = 0; c < channels; ++c)
            channelIds.push_back ((int)av_channel_layout_channel_from_index (&layout, (unsigned)c));
    return true;
}

// Replaces the pending samples with the next frame that holds any, so it may be called only once
// they are used up. False means the end of the stream or a failure; callers tell the two apart by
// the problem. Each round first asks the decoder for a frame and reads another packet when it
// wants more input.
bool FfmpegAudioDecoder::decodeNextFrame()
{
    auto& c = *codec;
    for (;;)
    {
        const int received = avcodec_receive_frame (c.context, c.frame);
        if (received == AVERROR_EOF)
        {
            endOfStream = true;
            return false;
        }
        if (received == 0)
        {
            const int frameChannels = c.frame->ch_layout.nb_channels;
            const int frames = c.frame->nb_samples;
            if (channels <= 0)
                channels = frameChannels;
            if (sampleRate <= 0.0)
                sampleRate = c.frame->sample_rate;
            // Channel count and rate are fixed for the whole stream, because read() fills the same
            // set of channels throughout; a change midway therefore ends decoding.
            if (frameChannels != channels || c.frame->sample_rate != (int)sampleRate)
                return fail (Problem::unsupportedFormat, "changes from " + juce::String (channels) + " channels at " + juce::String (sampleRate, 0) + " Hz to " + juce::String (frameChannels) + " at " + juce::String (c.frame->sample_rate) + " Hz within the stream");
            if (channels > maximumChannels)
                return fail (Problem::unsupportedFormat, juce::String (channels) + " channels not supported (1 to " + juce::String (maximumChannels) + ")");

            pending.resize ((size_t)channels);
            const auto format = (AVSampleFormat)c.frame->format;
            const bool planar = av_sample_fmt_is_planar (format) != 0;
            for (int ch = 0; ch < channels; ++ch)
            {
                auto& out = pending[(size_t)ch];
                out.resize ((size_t)frames);
                // Planar formats have one plane per channel, interleaved ones share plane 0. In
                // interleaved stereo, sample 3 of channel 1 is at 1 + 3 * 2 = 7. extended_data is
                // used because the frame's data array has room for just eight planes.
                const uint8_t* data = c.frame->extended_data[planar ? ch : 0];
                const int step = planar ? 1 : channels, first = planar ? 0 : ch;
                // The same scale as the framework's readers: full scale of an integer format is 1.0.
                switch (av_get_packed_sample_fmt (format))
                {
                    // Unsigned samples are centred on 128: 0 becomes -1.0, 128 becomes 0.0 and 255
                    // becomes 0.9921875.
                    case AV_SAMPLE_FMT_U8:
                        for (int i = 0; i < frames; ++i)
                            out[(size_t)i] = ((float)data[first + i * step] - 128.0f) * (1.0f / 128.0f);
                        break;
                    case AV_SAMPLE_FMT_S16:
                        for (int i = 0; i < frames; ++i)
                            out[(size_t)i] = (float)reinterpret_cast<const int16_t*> (data)[first + i * step] * (1.0f / 32768.0f);
                        break;
                    case AV_SAMPLE_FMT_S32:
                        for (int i = 0; i < frames; ++i)
                            out[(size_t)i] = (float)((double)reinterpret_cast<const int32_t*> (data)[first + i * step] * (1.0 / 2147483648.0));
                        break;
                    case AV_SAMPLE_FMT_S64:
                        for (int i = 0; i < frames; ++i)
                            out[(size_t)i] = (float)((double)reinterpret_cast<const int64_t*> (data)[first + i * step] * (1.0 / 9223372036854775808.0));
                        break;
                    // Floating-point samples are taken over without scaling or clipping, so peaks
                    // above 1.0 survive.
                    case AV_SAMPLE_FMT_FLT:
                        for (int i = 0; i < frames; ++i)
                            out[(size_t)i] = reinterpret_cast<const float*> (data)[first + i * step];
                        break;
                    case AV_SAMPLE_FMT_DBL:
                        for (int i = 0; i < frames; ++i)
                            out[(size_t)i] = (float)reinterpret_cast<const double*> (data)[first + i * step];
                        break;
                    default:
                        av_frame_unref (c.frame);
                        return fail (Problem::unsupportedFormat, "is " + containerDescription + " whose decoder gives samples of an unknown kind");
                }
            }
            av_frame_unref (c.frame);
            pendingStart = 0;
            pendingFrames = (size_t)frames;
            // A frame without samples is passed over, so that true guarantees read() something to
            // copy.
            if (frames > 0)
                return true;
            continue;
        }
        if (received != AVERROR (EAGAIN))
        {
            // A damaged frame: skipped as players skip it, and noted.
            noteUndecodedPacket();
            continue;
        }
        // A decoder being drained should not ask for input; treating that as the end keeps the
        // loop from reading on.
        if (c.draining)
        {
            endOfStream = true;
            return false;
        }

        const int read = av_read_frame (c.format, c.packet);
        if (read == AVERROR_EOF)
        {
            // The null packet starts draining: frames the decoder still holds back come out before
            // it reports the end.
            avcodec_send_packet (c.context, nullptr);
            c.draining = true;
            continue;
        }
        if (read < 0)
            return fail (Problem::notReadable, "cannot be read to its end (" + ffmpegError (read) + ")");
        // Discarding the other streams is a hint to the demuxer, so their packets may still turn
        // up and are dropped here.
        if (c.packet->stream_index == c.streamIndex)
        {
            // Kept because an error may surface in a later receive call, when the packet itself
            // has already been released.
            lastPacketBytes = c.packet->size;
            const int sent = avcodec_send_packet (c.context, c.packet);
            if (sent < 0 && sent != AVERROR (EAGAIN))
                noteUndecodedPacket();
        }
        av_packet_unref (c.packet);
    }
}

// Returns the frames written, fewer than asked for at the end of the stream and then 0, or -1
// after a failure. The destination needs a pointer for each channel, with room for maximumFrames.
// If decoding fails partway, the call returns -1 even though some samples were already copied.
int FfmpegAudioDecoder::read (float* const* destination, int maximumFrames)
{
    if (problem != Problem::none)
        return -1;
    int written = 0;
    while (written < maximumFrames)
    {
        if (pendingFrames == 0)
        {
            if (endOfStream || codec == nullptr)
                break;
            if (!decodeNextFrame())
            {
                if (problem != Problem::none)
                    return -1;
                break;
            }
        }
        // Requests and decoded frames need not match. With requests of 1000 and frames of 1152,
        // the first call leaves 152 pending; the second takes those and 848 of the next frame,
        // leaving 304.
        const int count = (int)juce::jmin ((size_t)(maximumFrames - written), pendingFrames);
        for (int ch = 0; ch < channels; ++ch)
            std::memcpy (destination[ch] + written, pending[(size_t)ch].data() + pendingStart, (size_t)count * sizeof (float));
        written += count;
        pendingStart += (size_t)count;
        pendingFrames -= (size_t)count;
    }
    // The total has to be up to date before noteEnd() compares it with the declared length.
    framesDecoded += written;
    if (endOfStream && !endNoted)
        noteEnd();
    return written;
}

void FfmpegAudioDecoder::noteUndecodedPacket()
{
    // Uncompressed audio fails to decode only in the bytes of a packet that make no whole frame:
    // the end of a file cut off within its last frame, which is then no damage but the cut itself
    // (an earlier such packet, followed by more audio, was damage after all).
    const int frameBytes = codec->context->block_align;
    // With 24-bit stereo a frame is 6 bytes, so a last packet of 4 bytes leaves a remainder of 4
    // and counts as a cut, not as damage.
    if (isUncompressed() && frameBytes > 0 && lastPacketBytes % frameBytes != 0)
    {
        // At most one packet can be the cut at the end, so an earlier candidate is now counted as
        // damaged.
        if (cutFrameBytes > 0)
            ++damagedPackets;
        cutFrameBytes = lastPacketBytes % frameBytes;
    }
    else
        ++damagedPackets;
}

// FFmpeg's PCM codec ids form one block that ends before the first ADPCM id, so a range test
// covers them.
bool FfmpegAudioDecoder::isUncompressed() const noexcept
{
    return declaredCodec >= AV_CODEC_ID_PCM_S16LE && declaredCodec < AV_CODEC_ID_ADPCM_IMA_QT;
}

// Runs once, at the first read() that sees the end, since endNoted blocks a second round of the
// same warnings.
void FfmpegAudioDecoder::noteEnd()
{
    endNoted = true;
    if (damagedPackets > 0)
        notes.add ("WARNING: " + juce::String (damagedPackets) + (damagedPackets == 1 ? " damaged packet" : " damaged packets") + " could not be decoded and were left out");

    // A length in the header of an uncompressed or lossless file is exact, so a file that holds
    // less is cut off (or its header wrong); lossy formats' lengths are often only estimates.
    const auto codecId = declaredCodec;
    const bool exactLength = isUncompressed() || codecId == AV_CODEC_ID_FLAC || codecId == AV_CODEC_ID_WAVPACK || codecId == AV_CODEC_ID_ALAC;
    // With 480000 frames declared and 432000 decoded at 48000 Hz, the note gives 10.000 s against
    // 9.000 s. A file that holds more than declared gets no note.
    if (exactLength && declaredFrames > framesDecoded)
    {
        const auto seconds = [this] (long long frames)
        { return juce::String ((double)frames / sampleRate, 3) + " s"; };
        // Drops the article and a closing " file": "a WAV file" becomes "WAV", while "an MPEG
        // transport stream" keeps its last word.
        auto name = containerDescription.fromFirstOccurrenceOf (" ", false, false);
        if (name.endsWith (" file"))
            name = name.dropLastCharacters (5);
        notes.add ("WARNING: the " + name + " header claims " + juce::String (declaredFrames) + " frames (" + seconds (declaredFrames) + ") but the file holds " + juce::String (framesDecoded) + " (" + seconds (framesDecoded) + "); measured what it holds");
    }
}

// Measured by the position in the input's bytes, so it needs no declared duration. It is 0 without
// an open input and where the size is unknown, as with a pipe.
double FfmpegAudioDecoder::getProgress() const
{
    if (codec == nullptr || codec->format == nullptr || codec->format->pb == nullptr)
        return 0.0;
    const auto size = avio_size (codec->format->pb);
    const auto position = avio_tell (codec->format->pb);
    return size > 0 && position >= 0 ? juce::jlimit (0.0, 1.0, (double)position / (double)size) : 0.0;
}
