#pragma once

#include <juce_core/juce_core.h>

/** A progress line of the validation run on standard error, redrawn in place; only on a terminal
    and for runs longer than a few seconds.

    Threads: the main thread (clear() also from the report's line sink, which runs on it).
*/
class RunProgress
{
public:
    /** totalSeconds: the length of the run; enabled: standard error is a terminal. */
    RunProgress (double totalSeconds, bool enabled);

    /** Redraws the line for the seconds played, at most five times a second. */
    void update (double seconds);

    /** Removes the progress line so that another line can take its place. */
    void clear();

private:
    double total;
    bool on;
    bool drawn = false;
    juce::uint32 lastDraw = 0;
};
