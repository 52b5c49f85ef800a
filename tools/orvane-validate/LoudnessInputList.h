#pragma once

#include "tools/common/ArgumentBytes.h"

#include <juce_core/juce_core.h>

#include <vector>

/** The files the loudness mode measures, from its inputs: a FILE as given ("-" for standard input),
    a FOLDER walked recursively for the audio files in it (found by content, not by name, in path
    order; FIFOs, devices and sockets left alone, symbolic links to folders not followed), and the
    lines of a --files-from list (one path a line, from a file or standard input), whose folders are
    walked too.

    Threads: the main thread. */
class LoudnessInputList
{
public:
    struct Inputs
    {
        /** The paths to open, and the names to show for them, in order. */
        juce::StringArray paths, names;
        /** Notes for the user (files in a folder left out as not audio, …). */
        juce::StringArray notes;
    };

    /** Expands the inputs; false after setting the error (a list that cannot be read, an empty
        result, standard input asked for twice). */
    static bool expand (const std::vector<ArgumentBytes>& files, const juce::String& filesFrom, Inputs& inputs, juce::String& error);

    /** Whether the path names a folder. */
    static bool isFolder (const juce::String& path);
};
