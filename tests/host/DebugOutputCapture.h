#pragma once

#include <juce_core/juce_core.h>

/** Captures what a loaded plug-in writes to its debug output (stderr on Linux) while it exists.
    The capture works on the file descriptor, so it sees the plug-in's own copy of the framework too.
    Message thread; one capture at a time. */
class DebugOutputCapture
{
public:
    /** Starts capturing stderr into a temporary file. */
    DebugOutputCapture();
    /** Stops capturing and restores stderr. */
    ~DebugOutputCapture();

    /** Everything written since the capture started (the capture goes on). */
    juce::String getText() const;
    /** The captured text as lines. */
    juce::StringArray getLines() const;

private:
    juce::TemporaryFile file;
    int savedDescriptor = -1;

    JUCE_DECLARE_NON_COPYABLE (DebugOutputCapture)
};
