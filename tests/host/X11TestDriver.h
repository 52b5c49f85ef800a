#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>

typedef struct _XDisplay Display;

/** The X server's screen, read back and driven the way a user drives it: windows found by their titles,
    pixels captured, mouse clicks sent with the XTest extension. Tests use it to reach windows that a
    plug-in opens with its own copy of the framework, which the host's framework cannot see.
    Message thread (the tests' thread). */
class X11TestDriver
{
public:
    /** Connects to the display named by DISPLAY; isOpen() is false without one. */
    X11TestDriver();
    /** Closes the connection. */
    ~X11TestDriver();

    /** Whether a display could be opened (tests skip themselves when not). */
    bool isOpen() const noexcept { return display != nullptr; }

    //==============================================================================
    /** Installs an X error handler that ignores errors, as hosts do: without a window manager some
        window-manager atoms do not exist and the framework asks for them. A loaded plug-in's framework
        installs its own handler, which would dangle once the plug-in is unloaded, so call this again
        after a plug-in has opened its first window. */
    static void ignoreXErrors();

    /** Runs the message loop in short slices until the condition holds or the timeout (ms) has passed;
        returns whether it holds. */
    static bool deliverMessagesUntil (const std::function<bool()>& condition, int timeoutMilliseconds);

    //==============================================================================
    /** Screen bounds of the shown top-level window with the given title, or empty if there is none. */
    juce::Rectangle<int> findWindow (const juce::String& title) const;
    /** Waits (delivering messages) until a window with the title is shown; its bounds, or empty. */
    juce::Rectangle<int> waitForWindow (const juce::String& title, int timeoutMilliseconds) const;
    /** Waits (delivering messages) until no window with the title is shown; whether it went. */
    bool waitForWindowToClose (const juce::String& title, int timeoutMilliseconds) const;
    /** Waits until a window with the title is shown and is still the same window a while later; its
        bounds, or empty if none settled in time. The framework shows a dialog, then replaces its window
        by a new one to keep it on top; what it asks of the X server arrives in bursts, so the first
        window may still be seen after it has been given up, and a click on it would be lost. */
    juce::Rectangle<int> waitForSettledWindow (const juce::String& title, int timeoutMilliseconds = 20000) const;

    /** Where the content of a dialog window starts on screen: the framework's own title bar and border,
        worked out from the window's size and the content's size (the sides and the bottom carry the same
        border; the title bar sits above the content). */
    static juce::Point<int> contentOriginOf (juce::Rectangle<int> window, juce::Point<int> contentSize);

    //==============================================================================
    /** The screen's pixels in an area (RGB). */
    juce::Image capture (juce::Rectangle<int> area) const;
    /** Moves the pointer to a screen position, presses and releases the left button there, with
        pauses between them as a hand makes them (messages are delivered meanwhile). */
    void click (juce::Point<int> position) const;
    /** Clicks at a screen position inside the window with the given title once that window is the
        topmost one there (another window may still be raised above a dialog that has just opened);
        whether it was. */
    bool clickInWindow (const juce::String& title, juce::Point<int> position, int timeoutMilliseconds = 20000) const;
    /** Moves the pointer to a screen position (messages are delivered for a moment afterwards). */
    void moveMouse (juce::Point<int> position) const;
    /** Moves the pointer to the screen's bottom-right corner, away from the windows the tests open, so
        that no button under it shows its mouse-over image. */
    void moveMouseAway() const;

private:
    /** Title of the topmost shown top-level window at a point of the screen. */
    juce::String topWindowTitleAt (juce::Point<int> position) const;
    /** The X window id and the bounds of the shown top-level window with the title; {0, empty} if none. */
    std::pair<unsigned long, juce::Rectangle<int>> findWindowWithId (const juce::String& title) const;

    Display* display = nullptr;

    JUCE_DECLARE_NON_COPYABLE (X11TestDriver)
};
