#pragma once

#include <juce_core/juce_core.h>

namespace orvane
{

/** Where a PNG the tools and the plug-in write (the loudness plot, the window snapshot) goes, with the
    checks a path from outside needs. The bytes are written to a temporary file in the target's
    folder, created with O_CREAT | O_EXCL | O_NOFOLLOW (a planted symbolic link or a stale temporary
    is never written through or appended to), and renamed over the target once complete, so the
    target is either its old self or the whole new image. A target that is one of the inputs (the
    same file by device and inode, whatever its name) or an existing file that is not a PNG image is
    refused before anything is written.

    Threads: any thread but the audio thread (file I/O); no shared state. */
class PngOutputFile
{
public:
    /** Why target cannot take a PNG: it names one of the inputs, exists and is not a regular file or
        not a PNG image (an empty file may be replaced), or its folder is missing or not writable;
        empty when it can. Nothing is created. */
    static juce::String problemWith (const juce::File& target, const juce::Array<juce::File>& inputs);

    /** Writes size bytes of data to target through an exclusive temporary and a rename; false with
        the reason in failure (the temporary is removed, the target is unchanged). */
    static bool write (const juce::File& target, const void* data, size_t size, juce::String& failure);

    /** True when the file starts with the PNG signature. */
    static bool holdsPngSignature (const juce::File& file);
};
} // namespace orvane
