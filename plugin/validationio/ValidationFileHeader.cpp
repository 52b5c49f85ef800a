#include "plugin/validationio/ValidationFileHeader.h"

#include <algorithm>
#include <limits>

namespace orvane
{

namespace
{
juce::uint32 littleEndian32 (const unsigned char* b) noexcept
{
    return (juce::uint32)b[0] | ((juce::uint32)b[1] << 8) | ((juce::uint32)b[2] << 16) | ((juce::uint32)b[3] << 24);
}

juce::uint32 bigEndian32 (const unsigned char* b) noexcept
{
    return (juce::uint32)b[3] | ((juce::uint32)b[2] << 8) | ((juce::uint32)b[1] << 16) | ((juce::uint32)b[0] << 24);
}

juce::int64 littleEndian64 (const unsigned char* b) noexcept
{
    return (juce::int64) ((juce::uint64)littleEndian32 (b) | ((juce::uint64)littleEndian32 (b + 4) << 32));
}

bool named (const unsigned char* b, const char* name) noexcept
{
    return std::memcmp (b, name, 4) == 0;
}

/** A chunk's name as text: its four characters when they are printable, else their hex values. */
juce::String chunkName (const unsigned char* b)
{
    for (int i = 0; i < 4; ++i)
        if (b[i] < 0x20 || b[i] > 0x7e)
            return "0x" + juce::String::toHexString (b, 4, 0);
    return "\"" + juce::String (reinterpret_cast<const char*> (b), 4) + "\"";
}

/** Reads exactly size bytes at position; false when the file holds fewer. */
bool readAt (juce::InputStream& input, juce::int64 position, unsigned char* destination, int size)
{
    return input.setPosition (position) && input.getPosition() == position && input.read (destination, size) == size;
}

/** The largest channel count of the format chunks the framework's WAV reader meets, found by its own
    walk step by step (it reads on behind a data chunk of size 0, and a RIFF size of 0 is shown to it
    as the largest), bounded by the file; -1 after more than the chunk limit, -2 when a chunk the
    framework reads into memory claims more bytes than the file holds. */
int largestWavChannelCount (juce::InputStream& input, juce::int64 fileBytes, bool rf64)
{
    unsigned char bytes[36];
    if (!readAt (input, 0, bytes, 12))
        return 0;
    juce::uint64 end = 0;
    juce::int64 position = 12, dataLength = 0;
    if (rf64)
    {
        if (!readAt (input, 12, bytes, 36) || littleEndian32 (bytes + 4) < 28)
            return 0;
        const auto riffSize = littleEndian64 (bytes + 8);
        end = (juce::uint64) (riffSize > 0 ? riffSize : std::numeric_limits<juce::int64>::max()) + 8;
        dataLength = littleEndian64 (bytes + 16);
        const auto length = (juce::int64)littleEndian32 (bytes + 4);
        position = 20 + length + (length & 1);
    }
    else
    {
        const auto riffSize = littleEndian32 (bytes + 4);
        end = (juce::uint64) (riffSize > 0 ? riffSize : 0xffffffffu) + 8;
    }

    int largest = 0;
    for (int chunks = 0; (juce::uint64)position < end && position + 8 <= fileBytes; ++chunks)
    {
        if (chunks >= ValidationFileHeader::maximumChunks)
            return -1;
        unsigned char chunk[8];
        if (!readAt (input, position, chunk, 8))
            break;
        const auto length = (juce::int64)littleEndian32 (chunk + 4);
        const auto body = position + 8;
        auto next = body + length + (length & 1);
        static const char* const knownChunks[] = {"fmt ", "data", "bext", "smpl", "inst", "INST", "cue ", "axml", "iXML", "LIST", "acid", "Trkn"};
        const bool known = std::any_of (std::begin (knownChunks), std::end (knownChunks), [&chunk] (const char* name)
                                        { return named (chunk, name); });
        // The framework reads these whole into memory of the size they claim, and walks their
        // entries (a sampler chunk's loops) as far as that size allows.
        if (known && !named (chunk, "fmt ") && !named (chunk, "data") && body + length > fileBytes)
            return -2;
        if (named (chunk, "fmt "))
        {
            unsigned char format[4] = {};
            if (readAt (input, body, format, 4))
                largest = juce::jmax (largest, format[2] | (format[3] << 8));
        }
        else if (named (chunk, "data") && rf64 && dataLength > 0)
        {
            next = body + dataLength + (dataLength & 1);
        }
        else if (!known && next <= body)
        {
            break;
        }
        position = next;
    }
    return largest;
}
} // namespace

ValidationFileHeader ValidationFileHeader::read (juce::InputStream& input, juce::int64 totalBytes)
{
    ValidationFileHeader header;
    header.fileBytes = juce::jmax ((juce::int64)0, totalBytes);

    unsigned char start[12];
    if (!readAt (input, 0, start, 12))
        return header;

    const bool riff = named (start, "RIFF"), rf64 = named (start, "RF64"), form = named (start, "FORM");
    if ((riff || rf64) && named (start + 8, "WAVE"))
        header.kind = rf64 ? Kind::rf64 : Kind::wav;
    else if (form && (named (start + 8, "AIFF") || named (start + 8, "AIFC")))
        header.kind = Kind::aiff;
    else
        return header;

    const bool bigEndian = header.kind == Kind::aiff;
    const auto size32 = [bigEndian] (const unsigned char* b)
    { return (juce::int64) (bigEndian ? bigEndian32 (b) : littleEndian32 (b)); };
    const auto what = header.kind == Kind::aiff ? juce::String ("the AIFF file's ") : juce::String ("the WAV file's ");

    juce::int64 position = 12;
    juce::int64 containerBytes = size32 (start + 4);
    juce::int64 ds64DataBytes = -1;

    if (header.kind == Kind::rf64)
    {
        // The 64-bit sizes are in a ds64 chunk that must come first.
        unsigned char ds64[36];
        if (!readAt (input, 12, ds64, 36) || !named (ds64, "ds64") || littleEndian32 (ds64 + 4) < 28)
        {
            header.problem = "an RF64 file without a readable ds64 chunk";
            return header;
        }
        containerBytes = littleEndian64 (ds64 + 8);
        ds64DataBytes = littleEndian64 (ds64 + 16);
        const auto length = (juce::int64)littleEndian32 (ds64 + 4);
        position = 20 + length + (length & 1);
    }

    // The chunks the container's size covers, never past the file's end; a size of 0 covers the file.
    header.declaresNoRiffSize = header.kind == Kind::rf64 ? containerBytes <= 0 : containerBytes == 0;
    const auto end = containerBytes > 0 && containerBytes < header.fileBytes - 8 ? 8 + containerBytes : header.fileBytes;

    for (int chunks = 0; position + 8 <= end; ++chunks)
    {
        if (chunks >= maximumChunks)
        {
            header.problem = what + "header holds more than " + juce::String (maximumChunks) + " chunks";
            return header;
        }

        unsigned char chunk[12] = {};
        if (!readAt (input, position, chunk, 8))
            break;
        const auto length = size32 (chunk + 4);
        const auto body = position + 8;
        const auto next = body + length + (length & 1);

        if (named (chunk, "fmt ") || named (chunk, "COMM"))
        {
            // The channel count: the second field of a WAV format chunk, the first of an AIFF COMM.
            unsigned char count[4] = {};
            if (length >= 4 && readAt (input, body, count, 4))
                header.channels = juce::jmax (header.channels, bigEndian ? ((count[0] << 8) | count[1]) : (count[2] | (count[3] << 8)));
            header.formatAfterData = header.dataStart >= 0;
        }

        const bool wavData = header.kind != Kind::aiff && named (chunk, "data");
        const bool aiffData = header.kind == Kind::aiff && named (chunk, "SSND");
        if ((wavData || aiffData) && header.dataStart < 0)
        {
            if (wavData)
            {
                header.dataStart = body;
                header.declaredDataBytes = header.kind == Kind::rf64 ? ds64DataBytes : length;
            }
            else
            {
                // The SSND chunk: an offset and a block size, then the audio from that offset on.
                if (!readAt (input, body, chunk + 4, 8))
                    break;
                header.dataStart = body + 8 + (juce::int64)bigEndian32 (chunk + 4);
                header.declaredDataBytes = juce::jmax ((juce::int64)0, length - 8);
            }

            header.declaresNoDataSize = header.declaredDataBytes <= 0 && header.dataStart < header.fileBytes;
            // A data chunk without a size, or one that reaches the end, holds the rest of the file.
            if (header.declaredDataBytes <= 0 || header.dataStart + header.declaredDataBytes >= header.fileBytes)
                break;
            position = header.dataStart + header.declaredDataBytes + (header.declaredDataBytes & 1);
            continue;
        }

        // The framework reads a metadata chunk whole into memory of the size it claims.
        if (body + length > header.fileBytes)
        {
            header.problem = what + chunkName (chunk) + " chunk claims " + juce::String (length) + " bytes, more than the file holds (" + juce::String (juce::jmax ((juce::int64)0, header.fileBytes - body)) + ")";
            return header;
        }

        // The framework reads as many comments or markers as an AIFF COMT or MARK chunk's count
        // says, past the chunk and the file, and keeps three strings of each: a count of 65535 in a
        // chunk of a few bytes costs seconds. Each entry takes at least 8 bytes.
        unsigned char count[2] = {};
        if (header.kind == Kind::aiff && (named (chunk, "COMT") || named (chunk, "MARK")) && length >= 2 && readAt (input, body, count, 2))
        {
            const auto entries = (juce::int64) ((count[0] << 8) | count[1]);
            if (2 + 8 * entries > length)
            {
                header.problem = what + chunkName (chunk) + " chunk claims " + juce::String (entries) + " entries, more than its " + juce::String (length) + " bytes hold";
                return header;
            }
        }
        position = next;
    }
    if (header.problem.isEmpty() && header.kind != Kind::aiff)
    {
        const auto channels = largestWavChannelCount (input, header.fileBytes, header.kind == Kind::rf64);
        if (channels == -1)
            header.problem = what + "header holds more than " + juce::String (maximumChunks) + " chunks";
        else if (channels < 0)
            header.problem = what + "header holds a metadata chunk that claims more bytes than the file holds";
        header.channels = juce::jmax (header.channels, channels);
    }
    return header;
}
} // namespace orvane
