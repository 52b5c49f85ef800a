#pragma once

// What the audio-file fuzzers (wav, aiff, flac) do with an input, shared with the unit test that
// replays their findings.
#include "plugin/validationio/ValidationAudioFile.h"

#include <cstdio>
#include <cstdlib>

/** Writes an input to file (whose extension names the format tried first) and opens it as a
    validation run does: a refusal must give a reason; an opened file must keep to the channel limit,
    hold at least one frame and, when uncompressed, no more frames than its bytes can hold; then its
    first frames and its last one are read as a run would. */
inline void exerciseAudioFileFuzzInput (const juce::File& file, const uint8_t* data, size_t size)
{
    const auto check = [] (bool condition, const char* what)
    {
        if (!condition)
        {
            std::fprintf (stderr, "audio file fuzzer: %s\n", what);
            std::abort();
        }
    };

    file.replaceWithData (data, size);
    orvane::ValidationAudioFile audio (file);
    if (!audio.isOpen())
    {
        check (audio.getError().isNotEmpty(), "file refused without a reason");
        return;
    }

    auto* reader = audio.getReader();
    const auto channels = (int)reader->numChannels;
    const auto length = audio.getLengthInSamples();
    check (channels >= 1 && channels <= orvane::ValidationAudioFile::maximumChannels, "channel count beyond the limit");
    check (length > 0, "a file of no frames opened");
    const bool uncompressed = reader->getFormatName() == "WAV file" || reader->getFormatName() == "AIFF file";
    if (uncompressed)
        check (length * channels * (juce::int64)reader->bitsPerSample / 8 <= (juce::int64)size, "more frames than the file's bytes hold");

    // A run reads in pieces; a small bound keeps each input quick (the fuzzer's timeout catches a
    // reader that never returns).
    constexpr int piece = 4096;
    juce::AudioBuffer<float> buffer (channels, piece);
    const auto readable = juce::jmin (length, (juce::int64)8 * piece);
    for (juce::int64 start = 0; start < readable; start += piece)
        reader->read (&buffer, 0, (int)juce::jmin ((juce::int64)piece, readable - start), start, true, true);
    reader->read (&buffer, 0, 1, length - 1, true, true);
}

/** A scratch file of the given extension in a folder of this process's own, removed at exit. */
inline juce::File audioFileFuzzScratch (const char* extension)
{
    static const juce::TemporaryFile folder;
    folder.getFile().createDirectory();
    return folder.getFile().getChildFile (juce::String ("input") + extension);
}
