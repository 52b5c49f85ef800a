#pragma once

#include <juce_core/juce_core.h>

namespace orvane
{

/** The chunk layout of a WAV, RF64 or AIFF file, walked with our own checks before the framework's
    reader sees the file. The framework's reader allocates what a metadata chunk's length claims and
    takes the data chunk's position and size on trust; this walk reads only the 8-byte chunk headers,
    bounded by the file's real size, and finds what the framework gets wrong: a metadata chunk that
    claims more bytes than the file holds (refused), the format chunk behind the data chunk, a RIFF or
    data size of 0 (a streamed or unfinished file), and where the audio starts.

    Threads: any; no shared state. */
class ValidationFileHeader
{
public:
    /** The container a file's first bytes name. */
    enum class Kind
    {
        other,
        wav,
        rf64,
        aiff
    };

    /** Files of more chunks than this are refused (the walk stays short on any file). */
    static constexpr int maximumChunks = 10000;

    /** Walks the chunks of the stream (from its start) of a file of totalBytes bytes. */
    static ValidationFileHeader read (juce::InputStream& input, juce::int64 totalBytes);

    Kind kind = Kind::other;
    /** Why the file is refused, e.g. "its "bext" chunk claims 4294967295 bytes, more than the file
        holds" (empty when it is not). */
    juce::String problem;
    /** Where the audio starts in the file (in bytes), or -1 when no data chunk was found. */
    juce::int64 dataStart = -1;
    /** The size of the audio the header declares, in bytes (RF64: its ds64 chunk's), or -1. */
    juce::int64 declaredDataBytes = -1;
    /** The RIFF header's size is 0 (RF64: its ds64 chunk's is not positive), as a recorder or pipe
        leaves it before the file is finished. */
    bool declaresNoRiffSize = false;
    /** The data chunk's size is 0 (RF64: the ds64 chunk's is not positive) while audio follows. */
    bool declaresNoDataSize = false;
    /** The format chunk comes after the data chunk. */
    bool formatAfterData = false;
    /** The channel count of the format (fmt or COMM) chunk, or 0 when there is none. */
    int channels = 0;
    /** The file's size in bytes. */
    juce::int64 fileBytes = 0;

    /** Bytes from the start of the audio to the end of the file (0 without a data chunk). */
    juce::int64 bytesAfterDataStart() const noexcept { return dataStart < 0 ? 0 : juce::jmax ((juce::int64)0, fileBytes - dataStart); }
};
} // namespace orvane
