#include "PcmFileReader.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__) && defined(__GNUC__)
#include <immintrin.h>
#define ORVANE_PCM_SSSE3 1
#endif

namespace
{
// Releases the FFmpeg objects on every return from the opening function. Both calls accept a null
// pointer, so it does not matter how far the opening got.
struct Demuxer
{
    ~Demuxer()
    {
        av_packet_free (&packet);
        avformat_close_input (&format);
    }
    AVFormatContext* format = nullptr;
    AVPacket* packet = nullptr;
};

constexpr bool littleEndianHost = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

#if ORVANE_PCM_SSSE3
/** Mono or stereo 24-bit little-endian samples to float, four frames at a time: each sample's three
    bytes are spread into the top of a 32-bit word, which converts to float exactly, times 2^-31
    (exact): the values of the scalar conversion. Reads up to 16 bytes past the last frame. */
__attribute__ ((target ("ssse3"))) __m128 fourSamples24 (const unsigned char* bytes) noexcept
{
    const __m128i spread = _mm_setr_epi8 (-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    return _mm_mul_ps (_mm_cvtepi32_ps (_mm_shuffle_epi8 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (bytes)), spread)),
                       _mm_set1_ps (1.0f / 2147483648.0f));
}

__attribute__ ((target ("ssse3"))) void convert24Ssse3 (const unsigned char* in, int channels, int numberOfFrames, float* const* destination) noexcept
{
    int i = 0;
    if (channels == 1)
        for (; i + 4 <= numberOfFrames; i += 4)
            _mm_storeu_ps (destination[0] + i, fourSamples24 (in + 3 * i));
    else
        for (; i + 4 <= numberOfFrames; i += 4)
        {
            const __m128 first = fourSamples24 (in + 6 * i), second = fourSamples24 (in + 6 * i + 12); // L R L R, L R L R
            _mm_storeu_ps (destination[0] + i, _mm_shuffle_ps (first, second, _MM_SHUFFLE (2, 0, 2, 0)));
            _mm_storeu_ps (destination[1] + i, _mm_shuffle_ps (first, second, _MM_SHUFFLE (3, 1, 3, 1)));
        }
    for (; i < numberOfFrames; ++i)
        for (int c = 0; c < channels; ++c)
        {
            uint32_t word = 0;
            std::memcpy (&word, in + 3 * (channels * i + c), sizeof (word));
            destination[c][i] = (float)(int32_t)(word << 8) * (1.0f / 2147483648.0f);
        }
}
#endif

// Assembles an integer from its most significant byte down, whatever the byte order of the
// machine. The little-endian bytes 34 12 (hex) give 0x12 << 8, then | 0x34, hence 0x1234.
template <typename Integer>
Integer fromBytes (const unsigned char* bytes, int count, bool bigEndian) noexcept
{
    Integer value = 0;
    for (int i = 0; i < count; ++i)
        value = (Integer)(value | (Integer)bytes[bigEndian ? i : count - 1 - i] << (8 * (count - 1 - i)));
    return value;
}
} // namespace

PcmFileReader::~PcmFileReader()
{
    // A negative descriptor means that no file is open.
    if (descriptor >= 0)
        ::close (descriptor);
}

bool PcmFileReader::open (const juce::String& path, int audioStream)
{
    if (path == "-")
        return false;
    const auto absolute = juce::File::getCurrentWorkingDirectory().getChildFile (path).getFullPathName();

    // The demuxer tells where the first frame lies: the position of the stream's first packet.
    Demuxer demuxer;
    AVDictionary* options = nullptr;
    av_dict_set (&options, "protocol_whitelist", "file", 0);
    const int opened = avformat_open_input (&demuxer.format, ("file:" + absolute).toRawUTF8(), nullptr, &options);
    av_dict_free (&options);
    if (opened < 0 || avformat_find_stream_info (demuxer.format, nullptr) < 0)
        return false;
    const juce::String container = juce::String (demuxer.format->iformat->name).upToFirstOccurrenceOf (",", false, false);
    if (container != "wav" && container != "w64" && container != "aiff" && container != "caf")
        return false;

    int streamIndex = -1;
    for (unsigned s = 0, found = 0; s < demuxer.format->nb_streams; ++s)
        if (demuxer.format->streams[s]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && (int)found++ == audioStream)
            streamIndex = (int)s;
    if (streamIndex < 0)
        return false;
    const auto* stream = demuxer.format->streams[streamIndex];
    const auto* parameters = stream->codecpar;

    struct Known
    {
        AVCodecID codec;
        Encoding encoding;
        int bytes;
        bool bigEndian;
    };
    static const Known known[] = {
        {AV_CODEC_ID_PCM_U8, Encoding::unsigned8, 1, false},
        {AV_CODEC_ID_PCM_S8, Encoding::signed8, 1, false},
        {AV_CODEC_ID_PCM_S16LE, Encoding::signed16, 2, false},
        {AV_CODEC_ID_PCM_S16BE, Encoding::signed16, 2, true},
        {AV_CODEC_ID_PCM_S24LE, Encoding::signed24, 3, false},
        {AV_CODEC_ID_PCM_S24BE, Encoding::signed24, 3, true},
        {AV_CODEC_ID_PCM_S32LE, Encoding::signed32, 4, false},
        {AV_CODEC_ID_PCM_S32BE, Encoding::signed32, 4, true},
        {AV_CODEC_ID_PCM_F32LE, Encoding::float32, 4, false},
        {AV_CODEC_ID_PCM_F32BE, Encoding::float32, 4, true},
        {AV_CODEC_ID_PCM_F64LE, Encoding::float64, 8, false},
        {AV_CODEC_ID_PCM_F64BE, Encoding::float64, 8, true},
    };
    const Known* kind = nullptr;
    for (const auto& k : known)
        if (k.codec == parameters->codec_id)
            kind = &k;
    channels = parameters->ch_layout.nb_channels;
    if (kind == nullptr || channels < 1 || parameters->sample_rate <= 0 || parameters->block_align != channels * kind->bytes || stream->duration == AV_NOPTS_VALUE || stream->duration <= 0)
        return false;
    encoding = kind->encoding;
#if ORVANE_PCM_SSSE3
    useSsse3 = __builtin_cpu_supports ("ssse3");
#endif
    bytesPerSample = kind->bytes;
    bigEndian = kind->bigEndian;
    frames = av_rescale_q (stream->duration, stream->time_base, AVRational{1, parameters->sample_rate});

    demuxer.packet = av_packet_alloc();
    if (demuxer.packet == nullptr)
        return false;
    for (;;)
    {
        if (av_read_frame (demuxer.format, demuxer.packet) < 0)
            return false;
        const bool ours = demuxer.packet->stream_index == streamIndex;
        dataStart = demuxer.packet->pos;
        av_packet_unref (demuxer.packet);
        if (ours)
            break;
    }

    descriptor = ::open (absolute.toRawUTF8(), O_RDONLY | O_CLOEXEC);
    struct stat status = {};
    if (descriptor < 0 || ::fstat (descriptor, &status) != 0 || !S_ISREG (status.st_mode) || dataStart < 0)
        return false;
    // A header that claims more than the file holds, and a file that ends within a frame after its
    // frames (cut off), are left to the decoder, which says so.
    const long long after = (long long)status.st_size - (dataStart + frames * parameters->block_align);
    return after >= 0 && !(after > 0 && after < parameters->block_align);
}

bool PcmFileReader::read (long long first, int numberOfFrames, float* const* destination, std::vector<char>& scratch, juce::String& errorText) const
{
    const auto frameBytes = (size_t)(channels * bytesPerSample);
    const auto bytes = (size_t)numberOfFrames * frameBytes;
    // Spare bytes, so that the last 24-bit samples can be loaded as 32-bit words or 16 bytes at once.
    scratch.resize (bytes + 16);
    for (size_t done = 0; done < bytes;)
    {
        const auto got = ::pread (descriptor, scratch.data() + done, bytes - done, (off_t)(dataStart + first * (long long)frameBytes + (long long)done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            errorText = "cannot be read to its end (" + juce::String (got < 0 ? std::strerror (errno) : "the file became shorter") + ")";
            return false;
        }
        done += (size_t)got;
    }

    const auto* in = reinterpret_cast<const unsigned char*> (scratch.data());
    const auto convert = [&] (auto toFloat)
    {
        for (int c = 0; c < channels; ++c)
        {
            const auto* sample = in + c * bytesPerSample;
            float* out = destination[c];
            for (int i = 0; i < numberOfFrames; ++i, sample += frameBytes)
                out[i] = toFloat (sample);
        }
    };
    // The same scale as FfmpegAudioDecoder: full scale of an integer format is 1.0. One loop per
    // kind of sample, so that the conversion costs a few percent of the measuring.
    const bool big = bigEndian;
    switch (encoding)
    {
        case Encoding::unsigned8:
            convert ([] (const unsigned char* b)
                     { return ((float)b[0] - 128.0f) * (1.0f / 128.0f); });
            break;
        case Encoding::signed8:
            convert ([] (const unsigned char* b)
                     { return ((float)(uint8_t)(b[0] ^ 0x80) - 128.0f) * (1.0f / 128.0f); });
            break;
        case Encoding::signed16:
            if (!big && littleEndianHost)
            {
                // A 16-bit sample and 1 / 32768 are exact in float: the same values as below.
                convert ([] (const unsigned char* b)
                         {
                             int16_t value = 0;
                             std::memcpy (&value, b, sizeof (value));
                             return (float)value * (1.0f / 32768.0f); });
                break;
            }
            convert ([big] (const unsigned char* b)
                     { return (float)(int16_t)fromBytes<uint16_t> (b, 2, big) * (1.0f / 32768.0f); });
            break;
        case Encoding::signed24:
            // FFmpeg's decoder gives 24-bit samples as the top bytes of 32-bit ones.
#if ORVANE_PCM_SSSE3
            if (!big && littleEndianHost && useSsse3 && channels <= 2)
            {
                convert24Ssse3 (in, channels, numberOfFrames, destination);
                break;
            }
#endif
            if (!big && littleEndianHost)
            {
                // The sample's three bytes loaded with the next byte, which the shift drops. A
                // 24-bit value converts to float exactly and the scale is a power of two, so this
                // is the value of the conversion through double below, bit for bit.
                convert ([] (const unsigned char* b)
                         {
                             uint32_t word = 0;
                             std::memcpy (&word, b, sizeof (word));
                             return (float)(int32_t)(word << 8) * (1.0f / 2147483648.0f); });
                break;
            }
            convert ([big] (const unsigned char* b)
                     { return (float)((double)(int32_t)(fromBytes<uint32_t> (b, 3, big) << 8) * (1.0 / 2147483648.0)); });
            break;
        case Encoding::signed32:
            convert ([big] (const unsigned char* b)
                     { return (float)((double)(int32_t)fromBytes<uint32_t> (b, 4, big) * (1.0 / 2147483648.0)); });
            break;
        case Encoding::float32:
            convert ([big] (const unsigned char* b)
                     {
                         const auto word = fromBytes<uint32_t> (b, 4, big);
                         float value = 0.0f;
                         std::memcpy (&value, &word, sizeof (value));
                         return value; });
            break;
        case Encoding::float64:
            convert ([big] (const unsigned char* b)
                     {
                         const auto word = fromBytes<uint64_t> (b, 8, big);
                         double value = 0.0;
                         std::memcpy (&value, &word, sizeof (value));
                         return (float)value; });
            break;
    }
    return true;
}
