#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quarn::widgets
{
/** Opens the plug-in's dialog windows (skin selection, About, validation) in one look: white,
    the framework's own title bar, not resizable, closed by Escape, kept above the host's windows. */
class DialogLauncher
{
public:
    /** Opens a non-modal dialog titled title that owns content, centred on centreAround (may be
        null); returns the window, which deletes itself when closed. Message thread. */
    static juce::DialogWindow* launch (const juce::String& title, std::unique_ptr<juce::Component> content,
                                       juce::Component* centreAround);
};
} // namespace quarn::widgets
