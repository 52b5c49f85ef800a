/*
 * Sends the tool's messages to standard error as UTF-8 and fills closed standard descriptors
 * before other code can be given their numbers.
 */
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
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor)
        if (fcntl (descriptor, F_GETFD) == -1 && errno == EBADF)
        {
            // A read from this standard input ends at once, and what is written to the other two
            // is discarded.
            const int opened = open ("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            if (opened >= 0 && opened != descriptor)
            {
                // Should another number come back, the stream is copied to the wanted one and the
                // surplus descriptor closed.
                dup2 (opened, descriptor);
                close (opened);
            }
        }
}
