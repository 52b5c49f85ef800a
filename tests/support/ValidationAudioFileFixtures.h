#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <FLAC/stream_encoder.h>
#include <cmath>
#include <cstring>
#include <vector>

/** Small audio files written byte by byte, for the cases a framework writer cannot produce: a header
    that claims more frames than follow it, a cut-off file, a 64-bit float WAV, FLAC frames of
    another stream. */
namespace ValidationAudioFileFixtures
{
/** A canonical 44-byte-header WAV: format tag 1 (integer) or 3 (float), the data chunk's size field
    set to claimedFrames, followed by heldFrames frames of the value in every channel. */
inline juce::MemoryBlock wav (int formatTag, int bitsPerSample, int channels, int sampleRate,
                              juce::uint32 claimedFrames, int heldFrames, double value)
{
    juce::MemoryOutputStream out;
    const int bytesPerFrame = channels * bitsPerSample / 8;
    const auto dataBytes = (juce::uint32) ((juce::uint64)claimedFrames * (juce::uint64)bytesPerFrame);
    out.write ("RIFF", 4);
    out.writeInt ((int)(36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort ((short)formatTag);
    out.writeShort ((short)channels);
    out.writeInt (sampleRate);
    out.writeInt (sampleRate * bytesPerFrame);
    out.writeShort ((short)bytesPerFrame);
    out.writeShort ((short)bitsPerSample);
    out.write ("data", 4);
    out.writeInt ((int)dataBytes);

    for (int i = 0; i < heldFrames * channels; ++i)
    {
        if (formatTag == 3 && bitsPerSample == 64)
            out.writeDouble (value);
        else if (formatTag == 3)
            out.writeFloat ((float)value);
        else if (bitsPerSample == 16)
            out.writeShort ((short)juce::roundToInt (value * 32767.0));
        else
            out.writeInt (juce::roundToInt (value * 2147483647.0));
    }
    return out.getMemoryBlock();
}

/** One chunk of a RIFF or IFF file: its name, its bytes and the length its header declares (-1: the
    bytes' own length). */
struct Chunk
{
    const char* name;
    juce::MemoryBlock bytes;
    juce::int64 declaredLength = -1;
};

/** A WAV (RIFF/RF64, little-endian) or AIFF (FORM, big-endian) file of the given chunks in the given
    order, for layouts a writer never makes: the container's size field is containerSize (-1: the
    real one). Odd chunks are padded to an even length. */
inline juce::MemoryBlock chunkFile (const char* magic, const char* formType, const std::vector<Chunk>& chunks,
                                    juce::int64 containerSize = -1)
{
    const bool bigEndian = std::strcmp (magic, "FORM") == 0;
    juce::MemoryOutputStream body;
    body.write (formType, 4);
    for (const auto& chunk : chunks)
    {
        const auto length = (juce::uint32) (chunk.declaredLength >= 0 ? chunk.declaredLength : (juce::int64)chunk.bytes.getSize());
        body.write (chunk.name, 4);
        if (bigEndian)
            body.writeIntBigEndian ((int)length);
        else
            body.writeInt ((int)length);
        body.write (chunk.bytes.getData(), chunk.bytes.getSize());
        if ((chunk.bytes.getSize() & 1) != 0)
            body.writeByte (0);
    }
    juce::MemoryOutputStream out;
    out.write (magic, 4);
    const auto size = (juce::uint32) (containerSize >= 0 ? containerSize : (juce::int64)body.getDataSize());
    if (bigEndian)
        out.writeIntBigEndian ((int)size);
    else
        out.writeInt ((int)size);
    out << body.getMemoryBlock();
    return out.getMemoryBlock();
}

/** A WAV format chunk's bytes: format tag, channels, rate and bits (tag 0xfffe: the extensible
    form, whose sub-format is subFormatTag). */
inline juce::MemoryBlock wavFormat (int formatTag, int channels, int sampleRate, int bitsPerSample, int subFormatTag = 1)
{
    juce::MemoryOutputStream out;
    const int bytesPerFrame = channels * bitsPerSample / 8;
    out.writeShort ((short)formatTag);
    out.writeShort ((short)channels);
    out.writeInt (sampleRate);
    out.writeInt (sampleRate * bytesPerFrame);
    out.writeShort ((short)bytesPerFrame);
    out.writeShort ((short)bitsPerSample);
    if (formatTag == 0xfffe)
    {
        // cbSize, valid bits, channel mask, then the sub-format GUID.
        const unsigned char guidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
        out.writeShort (22);
        out.writeShort ((short)bitsPerSample);
        out.writeInt (0);
        out.writeShort ((short)subFormatTag);
        out.write (guidTail, sizeof (guidTail));
    }
    return out.getMemoryBlock();
}

/** Frames of 16-bit samples (little- or big-endian), each the value in every channel. */
inline juce::MemoryBlock pcm16 (int channels, int frames, double value, bool bigEndian = false)
{
    juce::MemoryOutputStream out;
    const auto sample = (short)juce::roundToInt (value * 32767.0);
    for (int i = 0; i < channels * frames; ++i)
        if (bigEndian)
            out.writeShortBigEndian (sample);
        else
            out.writeShort (sample);
    return out.getMemoryBlock();
}

/** An RF64 file's ds64 chunk: the 64-bit RIFF and data sizes and the frame count. */
inline juce::MemoryBlock ds64 (juce::int64 riffSize, juce::int64 dataSize, juce::int64 frames)
{
    juce::MemoryOutputStream out;
    out.writeInt64 (riffSize);
    out.writeInt64 (dataSize);
    out.writeInt64 (frames);
    out.writeInt (0);
    return out.getMemoryBlock();
}

/** An AIFF COMM chunk: channels, frames, bits and a rate of 48000 Hz (80-bit extended). */
inline juce::MemoryBlock aiffCommon (int channels, juce::uint32 frames, int bitsPerSample)
{
    juce::MemoryOutputStream out;
    out.writeShortBigEndian ((short)channels);
    out.writeIntBigEndian ((int)frames);
    out.writeShortBigEndian ((short)bitsPerSample);
    const unsigned char rate48000[10] = {0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0};
    out.write (rate48000, sizeof (rate48000));
    return out.getMemoryBlock();
}

/** An AIFF SSND chunk: the offset of the audio behind the chunk's 8 header bytes, block size 0, then
    the samples (which a non-zero offset points past). */
inline juce::MemoryBlock aiffSound (juce::uint32 offset, const juce::MemoryBlock& samples)
{
    juce::MemoryOutputStream out;
    out.writeIntBigEndian ((int)offset);
    out.writeIntBigEndian (0);
    out << samples;
    return out.getMemoryBlock();
}
/** A FLAC stream as libFLAC's encoder writes it without seeking back: its metadata (the stream
    information declaring the frames) and each of its frames, of blockSize frames each, as separate
    blocks of bytes. 16-bit, 48000 Hz, a sine in every channel. */
struct FlacStream
{
    juce::MemoryBlock metadata;
    std::vector<juce::MemoryBlock> frames;
};

inline FlacStream flacStream (int channels, int frames, int blockSize)
{
    FlacStream stream;
    auto* encoder = FLAC__stream_encoder_new();
    FLAC__stream_encoder_set_channels (encoder, (unsigned)channels);
    FLAC__stream_encoder_set_bits_per_sample (encoder, 16);
    FLAC__stream_encoder_set_sample_rate (encoder, 48000);
    FLAC__stream_encoder_set_blocksize (encoder, (unsigned)blockSize);
    FLAC__stream_encoder_set_total_samples_estimate (encoder, (FLAC__uint64)frames);
    const auto write = [] (const FLAC__StreamEncoder*, const FLAC__byte bytes[], size_t size, uint32_t samples, uint32_t, void* client)
    {
        auto& written = *static_cast<FlacStream*> (client);
        if (samples == 0)
            written.metadata.append (bytes, size);
        else
            written.frames.emplace_back (bytes, size);
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    };
    FLAC__stream_encoder_init_stream (encoder, write, nullptr, nullptr, nullptr, &stream);
    std::vector<FLAC__int32> interleaved ((size_t)(frames * channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            interleaved[(size_t)(i * channels + c)] = (FLAC__int32)std::lround (8000.0 * std::sin (0.05 * i + c));
    FLAC__stream_encoder_process_interleaved (encoder, interleaved.data(), (unsigned)frames);
    FLAC__stream_encoder_finish (encoder);
    FLAC__stream_encoder_delete (encoder);
    return stream;
}

/** A stereo FLAC stream of frames blocks of 1024 frames whose blocks from firstMono on are mono
    frames (a mono stream's, so their numbering goes on): each frame is well-formed, but unlike its
    stream. */
inline juce::MemoryBlock flacWithMonoFramesFrom (int firstMono, int frames)
{
    const auto stereo = flacStream (2, frames * 1024, 1024), mono = flacStream (1, frames * 1024, 1024);
    auto bytes = stereo.metadata;
    for (int i = 0; i < frames; ++i)
        bytes.append ((i < firstMono ? stereo : mono).frames[(size_t)i].getData(), (i < firstMono ? stereo : mono).frames[(size_t)i].getSize());
    return bytes;
}
} // namespace ValidationAudioFileFixtures
