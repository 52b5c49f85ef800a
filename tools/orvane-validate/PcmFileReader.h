#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Reads the frames of an uncompressed audio file (WAV, RF64, Wave64, AIFF or CAF holding PCM or
    float samples) at any frame, by offset, so that several threads can read different parts of one
    file at once. The layout is taken from FFmpeg's demuxer (the sample format, the offset of the
    first frame, the length) and the samples are converted as FfmpegAudioDecoder converts them, so
    both read the same values; a file this class does not take is decoded from start to end instead.

    Threads: read may be called by any number of threads at once, each with its own scratch buffer.
*/
class PcmFileReader
{
public:
    PcmFileReader() = default;
    ~PcmFileReader();
    PcmFileReader (const PcmFileReader&) = delete;
    PcmFileReader& operator= (const PcmFileReader&) = delete;

    /** Opens the file for reading by offset; false when it is not a file of that kind (or its header
        claims more frames than it holds, or it ends within a frame: the decoder reports those), or
        cannot be opened. */
    bool open (const juce::String& path, int audioStream);

    /** The frames in the file. */
    long long getNumberOfFrames() const noexcept { return frames; }
    int getNumberOfChannels() const noexcept { return channels; }

    /** Reads numberOfFrames frames from frame first on into destination[channel][0 …]; scratch holds
        the bytes read. Returns false (with errorText) when the file could not be read. */
    bool read (long long first, int numberOfFrames, float* const* destination, std::vector<char>& scratch, juce::String& errorText) const;

private:
    enum class Encoding
    {
        unsigned8,
        signed8,
        signed16,
        signed24,
        signed32,
        float32,
        float64
    };

    int descriptor = -1;
    long long dataStart = 0, frames = 0;
    int channels = 0, bytesPerSample = 0;
    Encoding encoding = Encoding::signed16;
    bool bigEndian = false;
    /** The processor has SSSE3's byte shuffle (for 24-bit samples). */
    bool useSsse3 = false;
};
