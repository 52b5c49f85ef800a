// Audio files that are not what they seem: the file a run plays is a regular file, found by its
// content, played for the length it holds, or refused with a message that names what is wrong.
#include <gtest/gtest.h>

#include "plugin/validationio/ValidationAudioFile.h"
#include "plugin/validationio/ValidationAudioFileFixtures.h"
#include "plugin/validation/ValidationPlayerTestFiles.h"

#include <FLAC/stream_decoder.h>
#include <sys/stat.h>

using namespace orvane;

namespace
{
using Problem = ValidationAudioFile::Problem;
namespace Fixtures = ValidationAudioFileFixtures;

struct FileCase
{
    const char* name;
    std::function<juce::File (const juce::File& folder)> make;
    Problem problem;
    const char* errorPart; // in getError()
    const char* notePart;  // in one of getNotes(), or null for no note
    juce::int64 length;    // frames held, when open
};

juce::File writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}

juce::File cutOff (const juce::File& file, juce::int64 bytes)
{
    juce::MemoryBlock all;
    file.loadFileAsData (all);
    all.setSize ((size_t)bytes);
    return writeBytes (file, all);
}

juce::File framework24BitWav (const juce::File& folder, const juce::String& name, int frames)
{
    const GeneratedAudioFile generated (48000.0, 2, frames, GeneratedAudioFile::constant ({0.5f}));
    const auto file = folder.getChildFile (name);
    generated.getFile().copyFileTo (file);
    return file;
}

juce::File writtenBy (juce::AudioFormat&& format, const juce::File& file, int frames)
{
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (file.createOutputStream().release(), 48000.0, 2, 16, {}, 0));
    juce::AudioBuffer<float> block (2, frames);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            block.setSample (c, i, 0.25f * std::sin (0.05f * (float)i));
    writer->writeFromAudioSampleBuffer (block, 0, frames);
    return file;
}

/** The samples per channel libFLAC's reference decoder delivers from a file, decoding to its end. */
juce::int64 framesLibFlacDecodes (const juce::File& file)
{
    juce::int64 frames = 0;
    auto* decoder = FLAC__stream_decoder_new();
    const auto count = [] (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[], void* total)
    {
        *static_cast<juce::int64*> (total) += frame->header.blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    const auto ignore = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {};
    if (FLAC__stream_decoder_init_file (decoder, file.getFullPathName().toRawUTF8(), count, nullptr, ignore, &frames) == FLAC__STREAM_DECODER_INIT_STATUS_OK)
        FLAC__stream_decoder_process_until_end_of_stream (decoder);
    FLAC__stream_decoder_delete (decoder);
    return frames;
}

} // namespace

TEST (ValidationAudioFile, OpensWhatCanBePlayedAndNamesWhatIsWrong)
{
    constexpr juce::uint32 largestClaim = 2147483647u;
    const FileCase cases[] = {
        {"plain 24-bit WAV", [] (const juce::File& f)
         { return framework24BitWav (f, "plain.wav", 4800); },
         Problem::none, "", nullptr, 4800},
        {"WAV header claiming 2^31-1 frames over 4 KB", [=] (const juce::File& f)
         { return writeBytes (f.getChildFile ("claims.wav"), Fixtures::wav (1, 16, 1, 48000, largestClaim, 2048, 0.5)); },
         Problem::none, "", "claims 2147483647 frames (44739.243 s) but the file holds 2048 (0.043 s)", 2048},
        // 100 frames of 4 bytes after the 44-byte header, then half a frame.
        {"WAV cut off inside a frame", [] (const juce::File& f)
         { return cutOff (writeBytes (f.getChildFile ("cut.wav"), Fixtures::wav (1, 16, 2, 48000, 4800, 4800, 0.5)), 44 + 400 + 2); },
         Problem::none, "", "but the file holds 100 (0.002 s)", 100},
        {"valid WAV named .flac", [] (const juce::File& f)
         { return framework24BitWav (f, "really-wav.flac", 480); },
         Problem::none, "", "holds WAV audio, not what its name \"really-wav.flac\" says", 480},
        {"FLAC named .wav", [] (const juce::File& f)
         { return writtenBy (juce::FlacAudioFormat(), f.getChildFile ("really-flac.wav"), 4096); },
         Problem::none, "", "holds FLAC audio", 4096},
        {"16-bit AIFF", [] (const juce::File& f)
         { return writtenBy (juce::AiffAudioFormat(), f.getChildFile ("tone.aiff"), 1000); },
         Problem::none, "", nullptr, 1000},
        {"64-bit float WAV", [] (const juce::File& f)
         { return writeBytes (f.getChildFile ("double.wav"), Fixtures::wav (3, 64, 2, 48000, 100, 100, 0.5)); },
         Problem::unsupportedFormat, "unsupported sample format: 64-bit float", nullptr, 0},
        {"12-bit integer WAV", [] (const juce::File& f)
         { return writeBytes (f.getChildFile ("odd.wav"), Fixtures::wav (1, 12, 2, 48000, 0, 0, 0.0)); },
         Problem::unsupportedFormat, "unsupported sample format: 12-bit integer", nullptr, 0},
        {"text named .wav", [] (const juce::File& f)
         { auto t = f.getChildFile ("notes.wav"); t.replaceWithText ("not audio"); return t; },
         Problem::unsupportedFormat, "not an audio file of a supported format", nullptr, 0},
        {"FIFO", [] (const juce::File& f)
         { auto p = f.getChildFile ("pipe.wav"); ::mkfifo (p.getFullPathName().toRawUTF8(), 0600); return p; },
         Problem::notRegularFile, "is a FIFO (named pipe), not a regular file", nullptr, 0},
        {"character device", [] (const juce::File&)
         { return juce::File ("/dev/zero"); },
         Problem::notRegularFile, "is a device", nullptr, 0},
        {"folder", [] (const juce::File& f)
         { return f; },
         Problem::missing, "is a folder", nullptr, 0},
        {"missing file", [] (const juce::File& f)
         { return f.getChildFile ("missing.wav"); },
         Problem::missing, "no such file", nullptr, 0},
    };

    for (const auto& c : cases)
    {
        const GeneratedAudioFile scratch (48000.0, 1, 1, GeneratedAudioFile::constant ({0.0f}));
        const ValidationAudioFile file (c.make (scratch.getFolder()));

        EXPECT_EQ (file.getProblem(), c.problem) << c.name << ": " << file.getError();
        EXPECT_EQ (file.isOpen(), c.problem == Problem::none) << c.name;
        EXPECT_TRUE (file.getError().contains (c.errorPart)) << c.name << ": " << file.getError();
        if (c.problem == Problem::none)
            EXPECT_EQ (file.getLengthInSamples(), c.length) << c.name;

        if (c.notePart == nullptr)
            EXPECT_TRUE (file.getNotes().isEmpty()) << c.name << ": " << file.getNotes().joinIntoString ("; ");
        else
            EXPECT_TRUE (file.getNotes().joinIntoString ("\n").contains (c.notePart)) << c.name << ": " << file.getNotes().joinIntoString ("; ");
    }
}

TEST (ValidationAudioFile, ACutOffFlacFilePlaysTheFramesThatDecode)
{
    const GeneratedAudioFile scratch (48000.0, 1, 1, GeneratedAudioFile::constant ({0.0f}));
    const auto flac = writtenBy (juce::FlacAudioFormat(), scratch.getFolder().getChildFile ("cut.flac"), 48000);
    const auto whole = flac.getSize();
    cutOff (flac, whole * 6 / 10);
    const auto decodable = framesLibFlacDecodes (flac);
    ASSERT_GT (decodable, 0);
    ASSERT_LT (decodable, 48000);

    const ValidationAudioFile file (flac);
    ASSERT_TRUE (file.isOpen()) << file.getError();
    EXPECT_EQ (file.getLengthInSamples(), decodable);
    EXPECT_TRUE (file.getNotes().joinIntoString ("\n").contains ("the FLAC header claims 48000 frames (1.000 s) but the file holds " + juce::String (decodable)))
        << file.getNotes().joinIntoString ("; ");
}
