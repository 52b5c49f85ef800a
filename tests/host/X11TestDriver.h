#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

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

    /** Where the content of a dialog window starts on screen: the framework's own title bar and border,
        worked out from the window's size and the content's size (the sides and the bottom carry the same
        border; the title bar sits above the content). */
    static juce::Point<int> contentOriginOf (juce::Rectangle<int> window, juce::Point<int> contentSize);

    //==============================================================================
    /** The screen's pixels in an area (RGB). */
    juce::Image capture (juce::Rectangle<int> area) const;
    /** Moves the pointer to a screen position and clicks the left button there. The events reach the
        server before this returns; their effect arrives as the message loop runs. */
    void click (juce::Point<int> position) const;

private:
    Display* display = nullptr;

    JUCE_DECLARE_NON_COPYABLE (X11TestDriver)
};
