#include "DebugOutputCapture.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

// The process id keeps the names of tests running in parallel processes apart: the framework's random
// part alone can repeat across processes started at the same moment.
DebugOutputCapture::DebugOutputCapture() :
    file ("-" + juce::String ((int)::getpid()) + ".log")
{
    std::fflush (stderr);
    const int descriptor = ::open (file.getFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (descriptor < 0)
        return;

    savedDescriptor = ::dup (STDERR_FILENO);
    ::dup2 (descriptor, STDERR_FILENO);
    ::close (descriptor);
}

DebugOutputCapture::~DebugOutputCapture()
{
    if (savedDescriptor < 0)
        return;

    std::fflush (stderr);
    ::dup2 (savedDescriptor, STDERR_FILENO);
    ::close (savedDescriptor);

    // Show what was captured, so that a failing test still has the plug-in's log.
    const auto text = file.getFile().loadFileAsString();
    std::fputs (text.toRawUTF8(), stderr);
}

juce::String DebugOutputCapture::getText() const
{
    std::fflush (stderr);
    return file.getFile().loadFileAsString();
}

juce::StringArray DebugOutputCapture::getLines() const
{
    return juce::StringArray::fromLines (getText());
}
