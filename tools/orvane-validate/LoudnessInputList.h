#pragma once

#include "tools/common/ArgumentBytes.h"

#include <juce_core/juce_core.h>

#include <vector>

/** The files the loudness mode measures, from its inputs: a FILE as given ("-" for standard input),
    a FOLDER walked recursively for the audio files in it (found by content, not by name, in path
    order; FIFOs, devices and sockets left alone, symbolic links to folders not followed), and the
    lines of a --files-from list (one path a line, from a file or standard input), whose folders are
    walked too. Every name is kept as bytes (ArgumentBytes): a folder is walked by the bytes of its
    entries, so a name that is not UTF-8 is opened by those bytes and shown with U+FFFD.

    Threads: the main thread. */
class LoudnessInputList
{
public:
    struct Inputs
    {
        /** The paths to open, the names to show for them and each name's bytes escaped
            (ArgumentBytes::toEscapedBytes), in order. */
        juce::StringArray paths, names, nameBytes;
        /** Per input, why its name cannot be opened (a name that is not UTF-8 and names nothing,
            for instance); empty for one that can. */
        juce::StringArray openErrors;
        /** Notes for the user (files in a folder left out as not audio, …). */
        juce::StringArray notes;
    };

    /** Expands the inputs; false after setting the error (a list that cannot be read, an empty
        result, standard input asked for twice). */
    static bool expand (const std::vector<ArgumentBytes>& files, const juce::String& filesFrom, Inputs& inputs, juce::String& error);

    /** Whether the path names a folder. */
    static bool isFolder (const juce::String& path);
};
