#pragma once

#include <juce_core/juce_core.h>

namespace quarn::skin
{

/** Reads files that come from outside (skins, their images, the default-skin file) without ever
    blocking or reading more than a set size: only a regular file is opened (a FIFO, a device or a
    folder is refused after a stat, before any open), it is opened non-blocking, checked again on the
    open descriptor, and read up to the limit. Any thread; never throws. */
class SafeFileReader
{
public:
    /** Reads the whole file into data when it is a regular file of at most maximumBytes bytes.
        Returns false with a short reason (e.g. "not a regular file", "larger than 4096 bytes") in error. */
    static bool read (const juce::File& file, size_t maximumBytes, juce::MemoryBlock& data, juce::String& error);

    /** True when the path names an existing regular file (symbolic links followed); never opens it. */
    static bool isRegularFile (const juce::File& file);

    /** The path with every symbolic link, "." and ".." resolved, or an empty File when it does not exist. */
    static juce::File resolved (const juce::File& file);

    /** True when the resolved child lies inside the resolved folder (or is the folder itself). */
    static bool isInside (const juce::File& resolvedChild, const juce::File& resolvedFolder);
};

} // namespace quarn::skin
