#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <memory>

namespace orvane
{

/** Opens the audio file of a validation run and says plainly what is wrong with one that cannot be
    played.

    Only a regular file is opened (a FIFO or a device could block the opening thread for ever). The
    format is found by the file's content: the format its extension names is tried first, then every
    other one, and a file whose content differs from its name plays with a note. For uncompressed
    formats (WAV, AIFF) the length played is what the file holds: a header that claims more frames
    than follow it gives a warning and the shorter length; for FLAC the length is that of the complete
    frames in the file, so a cut-off FLAC file plays what decodes, with the same warning. The header
    is checked before the framework's reader sees it (ValidationFileHeader): channels, sample
    format and sizes against limits and the file's real size; a file of no audio is refused.

    Threads: construction and every query on the message thread; the reader may then be handed
    to one other thread, which alone uses it from then on. */
class ValidationFileHeader;

class ValidationAudioFile
{
public:
    /** Files of more channels are refused. */
    static constexpr int maximumChannels = 64;

    /** Why a file cannot be played. */
    enum class Problem
    {
        none,
        missing,
        notRegularFile,
        unreadable,
        unsupportedFormat
    };

    /** Checks and opens the file. */
    explicit ValidationAudioFile (const juce::File& file);
    ~ValidationAudioFile();

    /** True when a reader exists. */
    bool isOpen() const noexcept { return reader != nullptr; }
    /** Why the file cannot be played (none when it is open). */
    Problem getProblem() const noexcept { return problem; }
    /** What is wrong with it, e.g. "is a FIFO (named pipe), not a regular file" (empty when open). */
    const juce::String& getError() const noexcept { return error; }
    /** Lines to log before the run: notes ("NOTE: …") and warnings ("WARNING: …") about the file. */
    const juce::StringArray& getNotes() const noexcept { return notes; }

    /** The reader (null when not open). */
    juce::AudioFormatReader* getReader() const noexcept { return reader.get(); }
    /** Frames the file holds, never more than its header claims. */
    juce::int64 getLengthInSamples() const noexcept { return lengthInSamples; }
    /** Takes the reader over; the queries above stay as they were. */
    std::unique_ptr<juce::AudioFormatReader> releaseReader() noexcept { return std::move (reader); }

private:
    class CountingStream;

    bool checkIsRegularFile (const juce::File& file);
    void openByContent (const juce::File& file);
    juce::String checkReader (const juce::AudioFormat& format) const;
    void findLengthHeld (bool wav);
    void noteLengthHeld (juce::int64 held);
    static juce::String describeUndecodable (const juce::File& file);

    std::unique_ptr<juce::AudioFormatReader> reader;
    CountingStream* stream = nullptr; // owned by the reader
    juce::int64 lengthInSamples = 0;
    Problem problem = Problem::none;
    juce::String error;
    juce::StringArray notes;
    juce::String formatName;
    juce::String refusal;
    std::unique_ptr<ValidationFileHeader> header;

    JUCE_DECLARE_NON_COPYABLE (ValidationAudioFile)
};
} // namespace orvane
