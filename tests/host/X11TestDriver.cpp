/*
 * Finds, captures and clicks windows by talking to the X server over its own connection, opened in
 * the constructor and closed in the destructor. Lookups walk the root window's children, keep the
 * viewable ones and read their titles. The waiting methods repeat such a lookup through
 * deliverMessagesUntil, which runs the message loop between looks so that windows of this process
 * can react. Faked input is flushed to the server at once and followed by a spell of message
 * delivery.
 */
#include "X11TestDriver.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace
{
// Returning is what matters: Xlib ignores the value, whereas its default handler ends the process.
// A window may vanish between being listed and being queried, and that request then merely fails.
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

X11TestDriver::X11TestDriver() :
    display (XOpenDisplay (nullptr))
{
    if (display != nullptr)
        ignoreXErrors();
}

X11TestDriver::~X11TestDriver()
{
    if (display != nullptr)
        XCloseDisplay (display);
}

//==============================================================================
void X11TestDriver::ignoreXErrors()
{
    // The handler belongs to the whole process, not to one display, so the last one installed
    // serves all connections.
    XSetErrorHandler (ignoreXError);
}

bool X11TestDriver::deliverMessagesUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)juce::jmax (0, timeoutMilliseconds);

    while (!condition())
    {
        // The condition is tried once more at the deadline because it may deliver messages itself,
        // as in waitForSettledWindow. A timeout of 0 or less gives two looks and no message
        // delivery.
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    return true;
}

//==============================================================================
juce::Rectangle<int> X11TestDriver::findWindow (const juce::String& title) const
{
    return findWindowWithId (title).second;
}

std::pair<unsigned long, juce::Rectangle<int>> X11TestDriver::findWindowWithId (const juce::String& title) const
{
    // Id 0 is X's None, never a real window, so it means "not found" and keeps the loop below
    // going.
    std::pair<unsigned long, juce::Rectangle<int>> found{0, {}};

    if (display == nullptr)
        return found;

    XSync (display, False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return found;

    // Stops at the first match. The list runs from bottom to top, so of two windows with the same
    // title the lower one is returned.
    for (unsigned int i = 0; i < count && found.first == 0; ++i)
    {
        // The framework stores the title as UTF-8 text, which XFetchName does not return.
        XWindowAttributes attributes;
        // Zeroed because the checks below may stop before XGetWMName fills it, and name.value
        // decides whether there is text to free.
        XTextProperty name{};

        if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable && XGetWMName (display, children[i], &name) != 0 && name.value != nullptr)
        {
            if (title == juce::String::fromUTF8 (reinterpret_cast<const char*> (name.value), (int)name.nitems))
                found = {children[i], {attributes.x, attributes.y, attributes.width, attributes.height}};
        }

        if (name.value != nullptr)
            XFree (name.value);
    }

    if (children != nullptr)
        XFree (children);

    return found;
}

juce::String X11TestDriver::topWindowTitleAt (juce::Point<int> position) const
{
    juce::String title;

    if (display == nullptr)
        return title;

    XSync (display, False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return title;

    // The children come in stacking order, bottom first.
    for (unsigned int i = count; i-- > 0;)
    {
        XWindowAttributes attributes;
        // Also skips a window that has gone since the listing, whose attributes can no longer be
        // read.
        if (XGetWindowAttributes (display, children[i], &attributes) == 0 || attributes.map_state != IsViewable || !juce::Rectangle<int> (attributes.x, attributes.y, attributes.width, attributes.height).contains (position))
            continue;

        XTextProperty name{};
        if (XGetWMName (display, children[i], &name) != 0 && name.value != nullptr)
            title = juce::String::fromUTF8 (reinterpret_cast<const char*> (name.value), (int)name.nitems);
        if (name.value != nullptr)
            XFree (name.value);
        // The first hit from the top covers everything below it, so the search ends even if it has
        // no title; the result is then empty.
        break;
    }

    if (children != nullptr)
        XFree (children);

    return title;
}

juce::Rectangle<int> X11TestDriver::waitForWindow (const juce::String& title, int timeoutMilliseconds) const
{
    juce::Rectangle<int> bounds;
    deliverMessagesUntil ([&]
                          {
                              bounds = findWindow (title);
                              return !bounds.isEmpty(); },
                          timeoutMilliseconds);
    return bounds;
}

bool X11TestDriver::waitForWindowToClose (const juce::String& title, int timeoutMilliseconds) const
{
    // A title that is not shown at the first look counts as closed at once, so wait for the window
    // to appear first.
    return deliverMessagesUntil ([&]
                                 { return findWindow (title).isEmpty(); },
                                 timeoutMilliseconds);
}

juce::Rectangle<int> X11TestDriver::waitForSettledWindow (const juce::String& title, int timeoutMilliseconds) const
{
    std::pair<unsigned long, juce::Rectangle<int>> seen{0, {}};
    int sameLooks = 0;
    deliverMessagesUntil ([&]
                          {
                              const auto now = findWindowWithId (title);
                              // Id and bounds must both match the previous look; a new window, a
                              // move or a resize starts the count again. The first sighting counts
                              // 0, so settling takes four equal looks in a row, 50 ms or more
                              // apart.
                              sameLooks = now.first != 0 && now == seen ? sameLooks + 1 : 0;
                              seen = now;
                              if (sameLooks < 3)
                                  juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
                              return sameLooks >= 3; },
                          timeoutMilliseconds);
    return sameLooks >= 3 ? seen.second : juce::Rectangle<int>();
}

juce::Point<int> X11TestDriver::contentOriginOf (juce::Rectangle<int> window, juce::Point<int> contentSize)
{
    // A 408 x 334 window around 400 x 300 content has a border of (408 - 400) / 2 = 4 and a top of
    // 334 - 300 - 4 = 30.
    const int border = (window.getWidth() - contentSize.x) / 2;
    const int top = window.getHeight() - contentSize.y - border;
    return window.getPosition() + juce::Point<int> (border, top);
}

//==============================================================================
juce::Image X11TestDriver::capture (juce::Rectangle<int> area) const
{
    // At least 1 x 1 and cleared to black, so callers get a valid image even for an empty area or
    // a failed capture.
    juce::Image result (juce::Image::RGB, juce::jmax (1, area.getWidth()), juce::jmax (1, area.getHeight()), true);

    if (display == nullptr || area.isEmpty())
        return result;

    XImage* shot = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                              (unsigned)area.getWidth(), (unsigned)area.getHeight(), AllPlanes, ZPixmap);
    if (shot == nullptr)
        return result;

    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            // Reads the pixel as 0xRRGGBB: 0x336699 gives red 0x33, green 0x66 and blue 0x99.
            const auto pixel = XGetPixel (shot, x, y);
            result.setPixelAt (x, y, juce::Colour ((juce::uint8) ((pixel >> 16) & 0xff), (juce::uint8) ((pixel >> 8) & 0xff), (juce::uint8) (pixel & 0xff)));
        }

    XDestroyImage (shot);
    return result;
}

void X11TestDriver::click (juce::Point<int> position) const
{
    if (display == nullptr)
        return;

    // The button events carry no position, so the pointer must be there first.
    moveMouse (position);
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    // Without the flush the press could wait in Xlib's buffer while the message loop runs, and
    // reach the server together with the release.
    XFlush (display);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XFlush (display);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
}

bool X11TestDriver::clickInWindow (const juce::String& title, juce::Point<int> position, int timeoutMilliseconds) const
{
    const bool onTop = deliverMessagesUntil ([&]
                                             { return topWindowTitleAt (position) == title; },
                                             timeoutMilliseconds);
    if (onTop)
        click (position);
    return onTop;
}

void X11TestDriver::moveMouse (juce::Point<int> position) const
{
    if (display == nullptr)
        return;

    // Screen -1 means the screen the pointer is on.
    XTestFakeMotionEvent (display, -1, position.x, position.y, CurrentTime);
    XFlush (display);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
}

void X11TestDriver::moveMouseAway() const
{
    if (display == nullptr)
        return;

    // Coordinates start at 0, so a 1920 x 1080 screen gives (1919, 1079).
    moveMouse ({WidthOfScreen (DefaultScreenOfDisplay (display)) - 1, HeightOfScreen (DefaultScreenOfDisplay (display)) - 1});
}
