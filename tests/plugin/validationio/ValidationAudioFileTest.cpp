// Audio files that are not what they seem: the file a run plays is a regular file, found by its
// content, played for the length it holds, or refused with a message that names what is wrong.
#include <gtest/gtest.h>

#include "plugin/validationio/ValidationAudioFile.h"
#include "support/ValidationAudioFileFixtures.h"
#include "support/GeneratedAudioFile.h"

#include <FLAC/stream_decoder.h>
#include <sys/stat.h>

using namespace orvane;

namespace
{
using Problem = ValidationAudioFile::Problem;
namespace Fixtures = ValidationAudioFileFixtures;

// One file to open and what is expected of it. make builds the file in the folder it gets and
// returns the path to open, which need not lie in that folder: the device row returns /dev/zero.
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

// Shortens a file in place to its first bytes. The count may not exceed the file's size: setSize
// would then grow the block with undefined content.
juce::File cutOff (const juce::File& file, juce::int64 bytes)
{
    juce::MemoryBlock all;
    file.loadFileAsData (all);
    all.setSize ((size_t)bytes);
    return writeBytes (file, all);
}

// A stereo file of 0.5 at 48 kHz, copied to the wanted name. The copy does not look at the
// extension, which is how really-wav.flac comes to hold WAV audio.
juce::File framework24BitWav (const juce::File& folder, const juce::String& name, int frames)
{
    const GeneratedAudioFile generated (48000.0, 2, frames, GeneratedAudioFile::constant ({0.5f}));
    const auto file = folder.getChildFile (name);
    generated.getFile().copyFileTo (file);
    return file;
}

// Writes a 16-bit stereo sine at 48 kHz in the given format, whatever the extension says. The
// rvalue parameter lets callers pass a temporary format object. The writer is destroyed on return,
// which completes the file before the caller opens or cuts it.
juce::File writtenBy (juce::AudioFormat&& format, const juce::File& file, int frames)
{
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (file.createOutputStream().release(), 48000.0, 2, 16, {}, 0));
    juce::AudioBuffer<float> block (2, frames);
    // A constant signal would shrink to a few bytes per FLAC frame; the sine leaves coded audio
    // for the cut-off test to cut into.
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
    // libFLAC takes plain function pointers, so the lambda captures nothing and gets the total
    // through the client pointer, the last argument of the init call. blocksize counts samples per
    // channel, so stereo is not counted twice.
    const auto count = [] (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[], void* total)
    {
        *static_cast<juce::int64*> (total) += frame->header.blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    // The error callback is mandatory: without one the init call fails, and the count would stay
    // 0. Ignoring the errors lets the decoding run on to the end of the file.
    const auto ignore = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {};
    if (FLAC__stream_decoder_init_file (decoder, file.getFullPathName().toRawUTF8(), count, nullptr, ignore, &frames) == FLAC__STREAM_DECODER_INIT_STATUS_OK)
        FLAC__stream_decoder_process_until_end_of_stream (decoder);
    FLAC__stream_decoder_delete (decoder);
    return frames;
}

} // namespace

TEST (ValidationAudioFile, OpensWhatCanBePlayedAndNamesWhatIsWrong)
{
    // The largest count whose size still fits the 32-bit data field at 2 bytes a frame: 2147483647
    // * 2 = 4294967294. The RIFF size is 36 more and wraps round to 34, so that field is wrong as
    // well.
    constexpr juce::uint32 largestClaim = 2147483647u;
    // The seconds in a note are frames / 48000: 2147483647 gives 44739.243, 2048 gives 0.043 and
    // 100 gives 0.002. The 12-bit row has 2 * 12 / 8 = 3 bytes a frame and no audio at all, and
    // its error must name the sample format, not the emptiness.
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
        // Made for its folder alone, a fresh one for each row. As scratch is declared before file,
        // the opened file is closed before scratch goes.
        const GeneratedAudioFile scratch (48000.0, 1, 1, GeneratedAudioFile::constant ({0.0f}));
        // The kind of file has to be found out before its content is read: opening a FIFO that has
        // no writer would block here, and /dev/zero never ends.
        const ValidationAudioFile file (c.make (scratch.getFolder()));

        EXPECT_EQ (file.getProblem(), c.problem) << c.name << ": " << file.getError();
        EXPECT_EQ (file.isOpen(), c.problem == Problem::none) << c.name;
        EXPECT_TRUE (file.getError().contains (c.errorPart)) << c.name << ": " << file.getError();
        if (c.problem == Problem::none)
        {
            EXPECT_EQ (file.getLengthInSamples(), c.length) << c.name;
        }

        // A null notePart demands that there be no note at all, so a refused file must give its
        // reason in getError() alone.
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
    // Multiplied before divided, as 6 / 10 alone is 0 in integers. The stream information at the
    // front survives the cut and goes on claiming 48000 frames.
    cutOff (flac, whole * 6 / 10);
    // Where the cut falls among the frames depends on how well the sine was packed, so the
    // expected length is measured with libFLAC instead of written down.
    const auto decodable = framesLibFlacDecodes (flac);
    // The cut must leave some audio and take some away; otherwise the checks below would show
    // nothing about a cut file.
    ASSERT_GT (decodable, 0);
    ASSERT_LT (decodable, 48000);

    const ValidationAudioFile file (flac);
    ASSERT_TRUE (file.isOpen()) << file.getError();
    EXPECT_EQ (file.getLengthInSamples(), decodable);
    EXPECT_TRUE (file.getNotes().joinIntoString ("\n").contains ("the FLAC header claims 48000 frames (1.000 s) but the file holds " + juce::String (decodable)))
        << file.getNotes().joinIntoString ("; ");
}

// libFLAC decodes a frame of fewer channels than its stream declares and hands over that many
// sample buffers; the framework's reader copied the stream's channel count from them. Such a frame
// now stops the decoding: a file that starts with one is refused, a file that has one later reads
// the frames before it and then fails (ASan in the sanitizer build: no read past libFLAC's buffers).
TEST (ValidationAudioFile, AFlacFrameOfOtherChannelsThanItsStreamIsRefused)
{
    const GeneratedAudioFile scratch (48000.0, 1, 1, GeneratedAudioFile::constant ({0.0f}));
    const auto allMono = writeBytes (scratch.getFolder().getChildFile ("mono-frames.flac"), Fixtures::flacWithMonoFramesFrom (0, 4));
    const ValidationAudioFile refused (allMono);
    EXPECT_FALSE (refused.isOpen());
    EXPECT_EQ (refused.getProblem(), Problem::unsupportedFormat);
    EXPECT_TRUE (refused.getError().contains ("first frame does not match its stream information (2 channels of 16 bits)")) << refused.getError();

    const auto monoLater = writeBytes (scratch.getFolder().getChildFile ("mono-later.flac"), Fixtures::flacWithMonoFramesFrom (2, 4));
    ValidationAudioFile file (monoLater);
    ASSERT_TRUE (file.isOpen()) << file.getError();
    // The mismatch further on does not shorten the length; it shows when a read reaches it.
    ASSERT_EQ (file.getLengthInSamples(), 4096);
    auto* reader = file.getReader();
    juce::AudioBuffer<float> buffer (2, 4096);
    // The order matters: the good first half is read while the reader still works, then a range
    // that takes in the mismatch fails, and from then on even 16 frames from position 0, readable
    // before, fail.
    EXPECT_TRUE (reader->read (&buffer, 0, 2048, 0, true, true));
    // A true result alone could come with silence; the level shows that audio arrived.
    EXPECT_GT (buffer.getMagnitude (0, 2048), 0.2f);
    EXPECT_FALSE (reader->read (&buffer, 0, 4096, 0, true, true));
    EXPECT_FALSE (reader->read (&buffer, 0, 16, 0, true, true)) << "a refused frame leaves the reader failed";
}

// Headers in the layouts a writer rarely makes and a hostile file makes on purpose. Each is either
// played for exactly the frames it holds (4800 frames of 0.5 in both channels, read back) or refused
// with the reason, before the framework's reader decodes a frame. The framework's reader on its own
// takes the first three as 0 seconds of audio, loops for ever on the wide frames, runs the RF64 for
// hours and decodes the float-tagged integers as nonsense.
TEST (ValidationAudioFile, HostileHeadersPlayWhatTheyHoldOrAreRefusedWithTheReason)
{
    using Fixtures::Chunk;
    // 2 channels * 2 bytes * 4800 frames are 19200 bytes. WAV stores a sample low byte first and
    // AIFF high byte first, hence the two versions.
    const auto audio = Fixtures::pcm16 (2, 4800, 0.5);
    const auto audioBigEndian = Fixtures::pcm16 (2, 4800, 0.5, true);
    const auto format = Fixtures::wavFormat (1, 2, 48000, 16);
    // 2^62 bytes at 4 bytes a frame are 2^60 = 1152921504606846976 frames, the count the note must
    // show without overflow. The cast comes first because an int cannot be shifted by 62.
    constexpr juce::int64 huge = (juce::int64)1 << 62;
    // A third value in a chunk is the size it claims in place of its real one; a last argument to
    // chunkFile does the same for the size of the whole file. In RF64 a 32-bit size of 0xffffffff
    // refers the reader to the ds64 chunk. 0xfffffff0 is the 4294967280 of the bext message. The
    // COMT bytes 6d 61 read as 0x6d61 = 28001, and the length 24 is passed because zero bytes
    // would end a plain string.
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* problemPart; // null: it plays 4800 frames
        const char* notePart;    // null: no note
    } cases[] = {
        {"data chunk before the format chunk", Fixtures::chunkFile ("RIFF", "WAVE", {{"data", audio}, {"fmt ", format}}), nullptr, nullptr},
        {"data size 0 (streamed)", Fixtures::chunkFile ("RIFF", "WAVE", {{"fmt ", format}, {"data", audio, 0}}), nullptr, "declares no size (a streamed or unfinished file); playing the 4800 frames"},
        {"RIFF and data sizes 0", Fixtures::chunkFile ("RIFF", "WAVE", {{"fmt ", format}, {"data", audio, 0}}, 0), nullptr, "declares no size"},
        {"RIFF size 0, data size right", Fixtures::chunkFile ("RIFF", "WAVE", {{"fmt ", format}, {"data", audio}}, 0), nullptr, nullptr},
        {"RF64 whose ds64 claims 2^62 bytes", Fixtures::chunkFile ("RF64", "WAVE", {{"ds64", Fixtures::ds64 (huge, huge, huge / 4)}, {"fmt ", format}, {"data", audio, 0xffffffff}}, 0xffffffff), nullptr, "claims 1152921504606846976 frames"},
        {"RF64 whose ds64 declares no data size", Fixtures::chunkFile ("RF64", "WAVE", {{"ds64", Fixtures::ds64 (-1, -1, 0)}, {"fmt ", format}, {"data", audio, 0xffffffff}}, 0xffffffff), nullptr, "declares no size"},
        {"3000 channels of 16 bits: frames wider than the framework's read piece", Fixtures::chunkFile ("RIFF", "WAVE", {{"fmt ", Fixtures::wavFormat (1, 3000, 48000, 16)}, {"data", audio}}), "3000 channels: a validation run reads 1 to 64", nullptr},
        {"float tag on 16-bit samples", Fixtures::wav (3, 16, 2, 48000, 4800, 4800, 0.5), "unsupported sample format: 16-bit float", nullptr},
        {"extensible float sub-format on 24-bit samples", Fixtures::chunkFile ("RIFF", "WAVE", {{"fmt ", Fixtures::wavFormat (0xfffe, 2, 48000, 24, 3)}, {"data", audio}}), "unsupported sample format: 24-bit float", nullptr},
        {"bext chunk claiming 4 GB", Fixtures::chunkFile ("RIFF", "WAVE", {{"fmt ", format}, {"bext", juce::MemoryBlock (16, true), 0xfffffff0}, {"data", audio}}), "the WAV file's \"bext\" chunk claims 4294967280 bytes, more than the file holds", nullptr},
        {"header without a frame", Fixtures::wav (1, 16, 2, 48000, 4800, 0, 0.0), "a WAV file that holds no audio (0 frames)", nullptr},
        {"AIFF with COMM after SSND", Fixtures::chunkFile ("FORM", "AIFF", {{"SSND", Fixtures::aiffSound (0, audioBigEndian)}, {"COMM", Fixtures::aiffCommon (2, 4800, 16)}}), nullptr, nullptr},
        {"AIFF of 3000 channels", Fixtures::chunkFile ("FORM", "AIFF", {{"COMM", Fixtures::aiffCommon (3000, 4800, 16)}, {"SSND", Fixtures::aiffSound (0, audioBigEndian)}}), "3000 channels", nullptr},
        {"AIFF whose audio offset is past the end", Fixtures::chunkFile ("FORM", "AIFF", {{"COMM", Fixtures::aiffCommon (2, 4800, 16)}, {"SSND", Fixtures::aiffSound (0x7ffffff0, audioBigEndian)}}), "holds no audio", nullptr},
        {"AIFF comment chunk claiming 28001 comments in 24 bytes", Fixtures::chunkFile ("FORM", "AIFF", {{"COMM", Fixtures::aiffCommon (2, 4800, 16)}, {"COMT", juce::MemoryBlock ("\x6d\x61\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 24)}, {"SSND", Fixtures::aiffSound (0, audioBigEndian)}}), "the AIFF file's \"COMT\" chunk claims 28001 entries, more than its 24 bytes hold", nullptr},
        {"AIFF inst chunk claiming 4 GB", Fixtures::chunkFile ("FORM", "AIFF", {{"COMM", Fixtures::aiffCommon (2, 4800, 16)}, {"INST", juce::MemoryBlock (20, true), 0xfffffff0}, {"SSND", Fixtures::aiffSound (0, audioBigEndian)}}), "the AIFF file's \"INST\" chunk claims", nullptr},
    };

    for (const auto& c : cases)
    {
        const GeneratedAudioFile scratch (48000.0, 1, 1, GeneratedAudioFile::constant ({0.0f}));
        // The extension has to agree with the content: a misleading name brings a note of its own,
        // which would fail the rows that want none.
        const auto path = writeBytes (scratch.getFolder().getChildFile (juce::String (c.name).startsWith ("AIFF") ? "hostile.aiff" : "hostile.wav"), c.bytes);
        ValidationAudioFile file (path);
        const auto notes = file.getNotes().joinIntoString ("\n");

        if (c.problemPart != nullptr)
        {
            EXPECT_EQ (file.getProblem(), Problem::unsupportedFormat) << c.name;
            EXPECT_TRUE (file.getError().contains (c.problemPart)) << c.name << ": " << file.getError();
            continue;
        }
        // ASSERT, not EXPECT: the reads below need a reader. A failure here leaves the whole test,
        // not just the row.
        ASSERT_TRUE (file.isOpen()) << c.name << ": " << file.getError();
        EXPECT_EQ (file.getLengthInSamples(), 4800) << c.name << ": " << notes;
        if (c.notePart == nullptr)
            EXPECT_TRUE (notes.isEmpty()) << c.name << ": " << notes;
        else
            EXPECT_TRUE (notes.contains (c.notePart)) << c.name << ": " << notes;

        // Reading the first and the last frame catches audio that starts at the wrong byte as well
        // as a length that runs past what is held.
        juce::AudioBuffer<float> frames (2, 1);
        for (const juce::int64 position : {(juce::int64)0, (juce::int64)4799})
        {
            // Without this the 0.5 read at position 0 would still be there and could pass for
            // frame 4799.
            frames.clear();
            file.getReader()->read (&frames, 0, 1, position, true, true);
            EXPECT_FLOAT_EQ (frames.getSample (0, 0), 0.5f) << c.name << " frame " << position;
            EXPECT_FLOAT_EQ (frames.getSample (1, 0), 0.5f) << c.name << " frame " << position;
        }
    }
}
