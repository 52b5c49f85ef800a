#pragma once

#include <juce_core/juce_core.h>

/** orvane-validate's lines on standard error, and its standard streams.

    Threads: the main thread.
*/
class ConsoleMessages
{
public:
    /** "orvane-validate: error: TEXT" on standard error. */
    static void printError (const juce::String& text);

    /** "orvane-validate: TEXT" on standard error. */
    static void printNote (const juce::String& text);

    /** The system's text for an errno value. */
    static juce::String systemError (int error);

    /** Reopens each closed standard stream on /dev/null. Otherwise the first descriptors the framework
        opens (its internal socket pair) take their numbers, and the report would be written into that
        socket. Standard output is reopened for reading only, so that writing the report to it fails
        as on a full disk. Call first thing in main. */
    static void reopenClosedStandardStreams();
};
