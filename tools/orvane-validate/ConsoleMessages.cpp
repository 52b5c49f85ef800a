#include "ConsoleMessages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

void ConsoleMessages::printError (const juce::String& text)
{
    std::fprintf (stderr, "orvane-validate: error: %s\n", text.toRawUTF8());
}

void ConsoleMessages::printNote (const juce::String& text)
{
    std::fprintf (stderr, "orvane-validate: %s\n", text.toRawUTF8());
}

juce::String ConsoleMessages::systemError (int error)
{
    return juce::String (std::strerror (error));
}

void ConsoleMessages::reopenClosedStandardStreams()
{
    // Each descriptor below the one checked is open by then, so open() returns the checked number.
    // Standard output is reopened for reading only: every write of the report to it then fails
    // ("Bad file descriptor") and the run ends with exit 1, since results that reach nobody are no
    // success. Standard error takes /dev/null for writing: its notes are for a person, and with
    // the stream closed nobody asked for them.
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor)
        if (fcntl (descriptor, F_GETFD) == -1 && errno == EBADF)
        {
            const int opened = open ("/dev/null", descriptor == STDERR_FILENO ? O_WRONLY : O_RDONLY);
            if (opened >= 0 && opened != descriptor)
            {
                dup2 (opened, descriptor);
                close (opened);
            }
        }
}
