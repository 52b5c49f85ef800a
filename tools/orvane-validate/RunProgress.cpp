/*
 * Keeps one line on standard error, returning to its start and erasing it before each redraw;
 * clear erases it only if update has drawn since the last clear.
 */
#include "RunProgress.h"

#include <cstdio>

namespace
{
constexpr double progressAboveSeconds = 5.0;
constexpr juce::uint32 redrawMilliseconds = 200;
} // namespace

RunProgress::RunProgress (double totalSeconds, bool enabled) :
    total (totalSeconds), on (enabled && totalSeconds > progressAboveSeconds)
{
}

void RunProgress::update (double seconds)
{
    if (!on)
        return;
    const auto now = juce::Time::getMillisecondCounter();
    // An update that reaches the total is drawn even within the interval, so the line can end at
    // 100 %.
    if (now - lastDraw < redrawMilliseconds && seconds < total)
        return;
    lastDraw = now;
    std::fprintf (stderr, "\r\033[Korvane-validate: %.1f s of %.1f s (%d %%)", seconds, total,
                  (int)juce::jlimit (0.0, 100.0, 100.0 * seconds / total));
    std::fflush (stderr);
    drawn = true;
}

void RunProgress::clear()
{
    if (drawn)
    {
        std::fputs ("\r\033[K", stderr);
        drawn = false;
    }
}
