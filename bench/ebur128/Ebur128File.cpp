// libebur128's measures of a PCM WAV file (16/24/32-bit integer or 32-bit float), read in blocks on
// one thread: integrated loudness, loudness range, maximum true peak and sample peak (the momentary
// and short-term windows come with them), as orvane-validate's loudness mode measures them.
//   orvane-ebur128-file FILE.wav
// Prints one line: seconds of audio, wall-clock seconds, realtime factor and the measures.
#include <ebur128.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
constexpr size_t framesPerRead = 1 << 15;

// Builds the value from bytes, whatever the host's byte order or the pointer's alignment: 44 AC 00
// 00 (hex) gives 44100. The casts come before the shifts so that the top byte is not shifted into
// the sign of an int.
uint32_t little32 (const unsigned char* b)
{
    return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}
uint16_t little16 (const unsigned char* b)
{
    return (uint16_t)(b[0] | b[1] << 8);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: orvane-ebur128-file FILE.wav\n");
        return 2;
    }
    // The clock covers opening, parsing, reading and measuring; it is stopped before the result is
    // printed.
    const auto started = std::chrono::steady_clock::now();
    std::FILE* file = std::fopen (argv[1], "rb");
    unsigned char header[12];
    // The order of the tests matters: the file is read only if it opened, and the header compared
    // only if all 12 bytes arrived.
    if (file == nullptr || std::fread (header, 1, 12, file) != 12 || std::memcmp (header, "RIFF", 4) != 0 || std::memcmp (header + 8, "WAVE", 4) != 0)
    {
        std::fprintf (stderr, "orvane-ebur128-file: %s: not a RIFF WAVE file\n", argv[1]);
        return 1;
    }
    unsigned channels = 0, rate = 0, bits = 0, format = 0;
    uint64_t dataBytes = 0;
    // Walks the chunks, each an id and a size, and stops with the file at the first sample byte.
    // If no data chunk turns up, or it comes before the format chunk, the values left at 0 are
    // refused below.
    for (unsigned char chunk[8]; std::fread (chunk, 1, 8, file) == 8;)
    {
        const uint32_t size = little32 (chunk + 4);
        if (std::memcmp (chunk, "fmt ", 4) == 0)
        {
            std::vector<unsigned char> fmt (size);
            if (size < 16 || std::fread (fmt.data(), 1, size, file) != size)
                return 1;
            format = little16 (fmt.data());
            channels = little16 (fmt.data() + 2);
            rate = little32 (fmt.data() + 4);
            bits = little16 (fmt.data() + 14);
            // With 0xfffe the format code to test is taken from bytes 24 and 25, hence the minimum
            // of 26. A shorter chunk keeps 0xfffe and is refused below.
            if (format == 0xfffe && size >= 26)
                format = little16 (fmt.data() + 24);
            // Chunks are padded to an even length and the size leaves the pad byte out; without
            // this step the next id would be read one byte early.
            if (size % 2 != 0)
                std::fseek (file, 1, SEEK_CUR);
        }
        else if (std::memcmp (chunk, "data", 4) == 0)
        {
            dataBytes = size;
            break;
        }
        else
            std::fseek (file, (long)(size + size % 2), SEEK_CUR);
    }
    const unsigned bytes = bits / 8;
    // Past this check channels, rate and bytes are all nonzero, which the divisions below rely on.
    if (channels == 0 || rate == 0 || dataBytes == 0 || !((format == 1 && (bits == 16 || bits == 24 || bits == 32)) || (format == 3 && bits == 32)))
    {
        std::fprintf (stderr, "orvane-ebur128-file: %s: not 16/24/32-bit PCM or 32-bit float\n", argv[1]);
        return 1;
    }

    auto* state = ebur128_init (channels, rate, EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_SAMPLE_PEAK);
    std::vector<unsigned char> raw (framesPerRead * channels * bytes);
    std::vector<float> samples (framesPerRead * channels);
    uint64_t frames = 0;
    // Counts whole frames only: 1000 bytes of 24-bit stereo are 166 frames of 6 bytes, and the
    // last 4 bytes are left out.
    for (uint64_t left = dataBytes / (channels * bytes); left > 0;)
    {
        const size_t want = (size_t)std::min<uint64_t> (left, framesPerRead);
        const size_t got = std::fread (raw.data(), channels * bytes, want, file);
        for (size_t i = 0; i < got * channels; ++i)
        {
            const unsigned char* s = raw.data() + i * bytes;
            // Integers are scaled to -1..1. The three bytes of a 24-bit sample go into the top of
            // a 32-bit word, so its sign bit lands in the right place and it shares the 32-bit
            // divisor: 00 00 40 (hex) becomes 0.5. The division is done in double, which holds
            // every 32-bit integer exactly.
            if (format == 3)
                std::memcpy (&samples[i], s, 4);
            else if (bits == 16)
                samples[i] = (float)(int16_t)little16 (s) / 32768.0f;
            else if (bits == 24)
                samples[i] = (float)((double)(int32_t)(((uint32_t)s[0] << 8) | ((uint32_t)s[1] << 16) | ((uint32_t)s[2] << 24)) / 2147483648.0);
            else
                samples[i] = (float)((double)(int32_t)little32 (s) / 2147483648.0);
        }
        ebur128_add_frames_float (state, samples.data(), got);
        frames += got;
        left -= got;
        // A file shorter than its header says ends here; otherwise reads of 0 frames would never
        // bring left down to 0.
        if (got < want)
            break;
    }
    std::fclose (file);

    double integrated = 0.0, range = 0.0, truePeak = 0.0, samplePeak = 0.0;
    ebur128_loudness_global (state, &integrated);
    ebur128_loudness_range (state, &range);
    // The peaks come per channel, and the highest of them is reported.
    for (unsigned c = 0; c < channels; ++c)
    {
        double tp = 0.0, sp = 0.0;
        ebur128_true_peak (state, c, &tp);
        ebur128_sample_peak (state, c, &sp);
        truePeak = std::max (truePeak, tp);
        samplePeak = std::max (samplePeak, sp);
    }
    ebur128_destroy (&state);
    const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    // Uses the frames actually read, not the length the header gives.
    const double seconds = (double)frames / rate;
    // Only the peaks are linear and need converting to dB; digital silence prints as -inf.
    std::printf ("seconds %.3f wall %.3f realtime %.1f integrated %.2f range %.2f truePeak %.2f samplePeak %.2f\n", seconds, wall, seconds / wall,
                 integrated, range, 20.0 * std::log10 (truePeak), 20.0 * std::log10 (samplePeak));
    return 0;
}
