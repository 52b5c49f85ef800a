#include "plugin/validationio/ValidationAudioFile.h"
#include "plugin/validationio/ValidationFileHeader.h"

#include <FLAC/stream_decoder.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane
{

/** A file stream that counts the bytes its reads return, so that a read of frames past the end of
    the data shows as a short read. A seek that fails (past what the file system can address, or
    before the start) leaves the stream failed: reads return nothing until a seek succeeds, where the
    file's own stream would read on from wherever it was. It can also show a RIFF size of 0 (or an
    RF64 size that is not positive) as the largest size, which the framework's reader takes as "to
    the end of the file". */
class ValidationAudioFile::CountingStream : public juce::InputStream
{
public:
    CountingStream (std::unique_ptr<juce::FileInputStream> source, ValidationFileHeader::Kind unknownRiffSize) :
        input (std::move (source))
    {
        // The RIFF size: bytes 4 to 7 of a WAV file, or the first 8 of an RF64 file's ds64 chunk.
        // RF64's size is signed: all ones but the top bit (little-endian, so the last byte).
        if (unknownRiffSize == ValidationFileHeader::Kind::wav)
            patch = {4, 8};
        else if (unknownRiffSize == ValidationFileHeader::Kind::rf64)
            patch = {20, 28};
        std::memset (patchBytes, 0xff, sizeof (patchBytes));
        if (unknownRiffSize == ValidationFileHeader::Kind::rf64)
            patchBytes[7] = 0x7f;
    }

    juce::int64 getTotalLength() override { return input->getTotalLength(); }
    bool isExhausted() override { return failed || input->isExhausted(); }
    juce::int64 getPosition() override { return input->getPosition(); }
    bool setPosition (juce::int64 position) override
    {
        failed = position < 0 || position > input->getTotalLength() || !input->setPosition (position) || input->getPosition() != position;
        return !failed;
    }

    int read (void* destination, int bytes) override
    {
        if (failed || bytes <= 0)
            return 0;
        const auto start = input->getPosition();
        const int done = input->read (destination, bytes);
        for (auto i = juce::jmax (start, patch.getStart()); i < juce::jmin (start + done, patch.getEnd()); ++i)
            static_cast<unsigned char*> (destination)[i - start] = patchBytes[i - patch.getStart()];
        bytesReturned += juce::jmax (0, done);
        return done;
    }

    juce::int64 bytesReturned = 0;

private:
    std::unique_ptr<juce::FileInputStream> input;
    juce::Range<juce::int64> patch;
    unsigned char patchBytes[8];
    bool failed = false;
};

namespace
{
/** The number of frames held, by halving: frame `last` is not held, frame 0 may be, and holds (frame)
    says whether a frame is; the held frames are taken to be the first ones. */
template <typename Holds>
juce::int64 framesHeldBelow (juce::int64 last, Holds&& holds)
{
    juce::int64 low = 0, high = last;
    while (low < high)
    {
        const auto middle = low + (high - low) / 2;
        if (holds (middle))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

juce::String displayName (const juce::AudioFormat& format)
{
    return format.getFormatName().upToLastOccurrenceOf (" file", false, false);
}

/** Frames of a FLAC file that decode, found with libFLAC's own seeking: a sample can be sought
    exactly when the frame holding it is complete in the file. */
juce::int64 flacFramesHeld (const juce::File& file, juce::int64 claimed)
{
    struct Decoder
    {
        Decoder() :
            decoder (FLAC__stream_decoder_new()) {}
        ~Decoder()
        {
            if (decoder != nullptr)
                FLAC__stream_decoder_delete (decoder);
        }
        FLAC__StreamDecoder* decoder;
    } flac;

    if (flac.decoder == nullptr)
        return claimed;

    const auto ignoreFrame = [] (const FLAC__StreamDecoder*, const FLAC__Frame*, const FLAC__int32* const[], void*)
    { return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE; };
    const auto ignoreError = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {};

    if (FLAC__stream_decoder_init_file (flac.decoder, file.getFullPathName().toRawUTF8(), ignoreFrame, nullptr, ignoreError, nullptr) != FLAC__STREAM_DECODER_INIT_STATUS_OK || !FLAC__stream_decoder_process_until_end_of_metadata (flac.decoder))
        return claimed;

    const auto holds = [&flac] (juce::int64 position)
    {
        if (FLAC__stream_decoder_seek_absolute (flac.decoder, (FLAC__uint64)position))
            return true;
        if (FLAC__stream_decoder_get_state (flac.decoder) == FLAC__STREAM_DECODER_SEEK_ERROR)
            FLAC__stream_decoder_flush (flac.decoder);
        return false;
    };

    if (claimed <= 0 || holds (claimed - 1))
        return claimed;

    return framesHeldBelow (claimed - 1, holds);
}

bool isUncompressedPcm (const juce::AudioFormat& format)
{
    return dynamic_cast<const juce::WavAudioFormat*> (&format) != nullptr || dynamic_cast<const juce::AiffAudioFormat*> (&format) != nullptr;
}

/** The sample format of a WAV header's format chunk, as "64-bit float" or "12-bit integer". */
juce::String wavSampleFormat (int formatTag, int bits)
{
    if (formatTag == 3)
        return juce::String (bits) + "-bit float";
    if (formatTag == 1)
        return juce::String (bits) + "-bit integer";
    return "encoding 0x" + juce::String::toHexString (formatTag).paddedLeft ('0', 4);
}
} // namespace

ValidationAudioFile::ValidationAudioFile (const juce::File& file)
{
    if (checkIsRegularFile (file))
        openByContent (file);
}

ValidationAudioFile::~ValidationAudioFile() = default;

bool ValidationAudioFile::checkIsRegularFile (const juce::File& file)
{
    const auto path = file.getFullPathName();
    struct stat status
    {
    };

    if (::stat (path.toRawUTF8(), &status) != 0)
    {
        problem = errno == ENOENT || errno == ENOTDIR ? Problem::missing : Problem::unreadable;
        error = problem == Problem::missing ? juce::String ("no such file") : "cannot be read (" + juce::String (std::strerror (errno)) + ")";
        return false;
    }

    if (!S_ISREG (status.st_mode))
    {
        problem = S_ISDIR (status.st_mode) ? Problem::missing : Problem::notRegularFile;
        error = S_ISDIR (status.st_mode)    ? "is a folder, not an audio file"
                : S_ISFIFO (status.st_mode) ? "is a FIFO (named pipe), not a regular file"
                : S_ISSOCK (status.st_mode) ? "is a socket, not a regular file"
                                            : "is a device, not a regular file";
        return false;
    }

    // Opened without blocking and checked again: a FIFO put in its place after the check above
    // must not hang the opening.
    const int descriptor = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
    {
        problem = Problem::unreadable;
        error = "cannot be read (" + juce::String (std::strerror (errno)) + ")";
        return false;
    }

    const bool stillRegular = ::fstat (descriptor, &status) == 0 && S_ISREG (status.st_mode);
    ::close (descriptor);
    if (!stillRegular)
    {
        problem = Problem::notRegularFile;
        error = "is not a regular file";
        return false;
    }
    return true;
}

void ValidationAudioFile::openByContent (const juce::File& file)
{
    {
        juce::FileInputStream input (file);
        if (!input.openedOk())
        {
            problem = Problem::unreadable;
            error = "cannot be read (" + input.getStatus().getErrorMessage() + ")";
            return;
        }
        header = std::make_unique<ValidationFileHeader> (ValidationFileHeader::read (input, input.getTotalLength()));
    }
    // The framework's WAV reader builds a channel layout from the header's count, and one beyond
    // its layouts' range is undefined behaviour there: the limit is kept before it reads the header.
    if (header->problem.isEmpty() && header->channels > maximumChannels)
        header->problem = juce::String (header->channels) + " channels: a validation run reads 1 to " + juce::String (maximumChannels);
    if (header->problem.isNotEmpty())
    {
        problem = Problem::unsupportedFormat;
        error = header->problem;
        return;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* named = formats.findFormatForFileExtension (file.getFileExtension());

    const auto tryFormat = [this, &file] (juce::AudioFormat& format)
    {
        auto input = file.createInputStream();
        if (input == nullptr)
            return false;
        const bool wav = dynamic_cast<const juce::WavAudioFormat*> (&format) != nullptr;
        auto counting = std::make_unique<CountingStream> (std::move (input), wav && header->declaresNoRiffSize ? header->kind : ValidationFileHeader::Kind::other);
        auto* countingStream = counting.get();
        reader.reset (format.createReaderFor (counting.release(), true));
        if (reader == nullptr)
            return false;
        stream = countingStream;
        formatName = displayName (format);
        refusal = checkReader (format);
        if (refusal.isNotEmpty())
        {
            reader.reset();
            return false;
        }
        if (isUncompressedPcm (format))
            findLengthHeld (wav);
        else if (dynamic_cast<const juce::FlacAudioFormat*> (&format) != nullptr)
            noteLengthHeld (flacFramesHeld (file, reader->lengthInSamples));
        else
            lengthInSamples = juce::jmax ((juce::int64)0, reader->lengthInSamples);
        return true;
    };

    const auto opened = [this, &file, named] (juce::AudioFormat* format)
    {
        if (format != named)
            notes.add ("NOTE: the file holds " + formatName + " audio, not what its name \"" + file.getFileName() + "\" says; playing it as " + formatName);
        if (lengthInSamples > 0)
            return;
        // A run of no audio would end at once and look like a success.
        reader.reset();
        notes.clear();
        problem = Problem::unsupportedFormat;
        error = "a " + formatName + " file that holds no audio (0 frames)";
    };

    if (named != nullptr && (tryFormat (*named) || refusal.isNotEmpty()))
    {
        if (reader != nullptr)
            return opened (named);
    }
    else
    {
        for (auto* format : formats)
        {
            if (format == named)
                continue;
            if (tryFormat (*format))
                return opened (format);
            if (refusal.isNotEmpty())
                break;
        }
    }

    problem = Problem::unsupportedFormat;
    error = refusal.isNotEmpty() ? refusal : describeUndecodable (file);
}

juce::String ValidationAudioFile::checkReader (const juce::AudioFormat& format) const
{
    const auto bits = (int)reader->bitsPerSample;
    const auto channels = (int)reader->numChannels;
    // The framework decodes an uncompressed frame in pieces of 5760 bytes: a wider frame makes no
    // piece, and its reader loops for ever. The limit keeps every frame far below that.
    if (channels < 1 || channels > maximumChannels)
        return juce::String (channels) + " channels: a validation run reads 1 to " + juce::String (maximumChannels);
    if (dynamic_cast<const juce::FlacAudioFormat*> (&format) != nullptr && reader->lengthInSamples > 0)
    {
        // The framework's FLAC reader refuses a frame whose channels or sample width differ from
        // the stream's: a file that starts with one has nothing to play.
        std::vector<int> frame ((size_t)channels);
        std::vector<int*> destinations ((size_t)channels);
        for (size_t c = 0; c < destinations.size(); ++c)
            destinations[c] = &frame[c];
        if (!reader->read (destinations.data(), channels, 0, 1, false))
            return "a FLAC file whose first frame does not match its stream information (" + juce::String (channels) + " channels of " + juce::String (bits) + " bits)";
    }
    if (!isUncompressedPcm (format))
        return {};
    const auto kind = juce::String (reader->usesFloatingPointData ? "float" : "integer");
    const auto plays = " (" + formatName + " files play as 8-, 16-, 24- or 32-bit integer or 32-bit float)";
    // The framework opens uncompressed files of any sample width but decodes only these; a float
    // format tag on another width would be decoded as integers.
    if ((bits != 8 && bits != 16 && bits != 24 && bits != 32) || (reader->usesFloatingPointData && bits != 32))
        return "unsupported sample format: " + juce::String (bits) + "-bit " + kind + plays;
    return {};
}

void ValidationAudioFile::findLengthHeld (bool wav)
{
    const auto channels = (int)reader->numChannels;
    const auto bytesPerFrame = (juce::int64)channels * reader->bitsPerSample / 8;
    const auto following = header->dataStart >= 0 ? header->bytesAfterDataStart() : header->fileBytes;

    if (wav && header->dataStart >= 0)
    {
        // What the framework's reader gets wrong: it sizes the audio when it meets the data chunk,
        // before a format chunk that follows it, and takes a data size of 0 as no audio.
        if (header->declaresNoDataSize)
        {
            reader->lengthInSamples = following / bytesPerFrame;
            notes.add ("NOTE: the WAV header declares no size (a streamed or unfinished file); playing the " + juce::String (reader->lengthInSamples) + " frames that follow it");
        }
        else if (header->formatAfterData)
        {
            reader->lengthInSamples = header->declaredDataBytes / bytesPerFrame;
        }
    }

    const auto claimed = reader->lengthInSamples;
    lengthInSamples = juce::jmax ((juce::int64)0, claimed);
    if (claimed <= 0 || bytesPerFrame <= 0)
        return;

    // No frame lies beyond the file's end: the search starts from what the file can hold, which
    // also keeps every position the reader seeks to far from overflowing.
    const auto mostHeld = juce::jmin (claimed, following / bytesPerFrame);

    std::vector<int> frame ((size_t)channels);
    std::vector<int*> destinations ((size_t)channels);
    for (size_t c = 0; c < destinations.size(); ++c)
        destinations[c] = &frame[c];

    // A frame is held when reading it returns all of its bytes.
    const auto holds = [&] (juce::int64 position)
    {
        stream->bytesReturned = 0;
        reader->read (destinations.data(), channels, position, 1, false);
        return stream->bytesReturned >= bytesPerFrame;
    };

    if (mostHeld == claimed && holds (claimed - 1))
        return;

    noteLengthHeld (framesHeldBelow (mostHeld, holds));
}

void ValidationAudioFile::noteLengthHeld (juce::int64 held)
{
    const auto claimed = juce::jmax ((juce::int64)0, reader->lengthInSamples);
    lengthInSamples = juce::jlimit ((juce::int64)0, claimed, held);
    if (lengthInSamples == claimed)
        return;

    const auto seconds = [this] (juce::int64 frames)
    { return juce::String ((double)frames / juce::jmax (1.0, reader->sampleRate), 3) + " s"; };
    notes.add ("WARNING: the " + formatName + " header claims " + juce::String (claimed) + " frames (" + seconds (claimed) + ") but the file holds " + juce::String (lengthInSamples) + " (" + seconds (lengthInSamples) + "); playing what it holds");
}

juce::String ValidationAudioFile::describeUndecodable (const juce::File& file)
{
    const juce::String generic ("not an audio file of a supported format (WAV, AIFF, FLAC or Ogg Vorbis)");
    juce::FileInputStream input (file);
    if (!input.openedOk())
        return generic;

    char magic[4] = {};
    input.read (magic, 4);
    const juce::String kind (magic, 4);

    if (kind == "RIFF" || kind == "RF64")
    {
        input.skipNextBytes (4);
        input.read (magic, 4);
        if (juce::String (magic, 4) != "WAVE")
            return generic;

        // Walks the chunks to the format chunk and names its sample format.
        while (!input.isExhausted())
        {
            input.read (magic, 4);
            const auto chunkLength = (juce::int64) (juce::uint32)input.readInt();
            const auto chunkEnd = input.getPosition() + chunkLength + (chunkLength & 1);
            if (juce::String (magic, 4) == "fmt ")
            {
                int formatTag = (juce::uint16)input.readShort();
                input.skipNextBytes (12);
                const int bits = input.readShort();
                if (formatTag == 0xfffe && chunkLength >= 40)
                {
                    input.skipNextBytes (8);
                    formatTag = (juce::uint16)input.readShort();
                }
                if ((formatTag == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) || (formatTag == 3 && bits == 32))
                    return "a WAV file of " + wavSampleFormat (formatTag, bits) + " samples whose chunks cannot be read (damaged header?)";
                return "unsupported sample format: " + wavSampleFormat (formatTag, bits) + " (WAV files play as 8-, 16-, 24- or 32-bit integer or 32-bit float)";
            }
            if (chunkLength < 0 || !input.setPosition (chunkEnd))
                break;
        }
        return "a WAV file without a readable format chunk";
    }
    if (kind == "FORM")
        return "an AIFF file whose compression or sample format is not supported";
    if (kind == "fLaC")
        return "a FLAC file that cannot be decoded (damaged header?)";
    if (kind == "OggS")
        return "an Ogg file that is not Ogg Vorbis or cannot be decoded";
    return generic;
}
} // namespace orvane
