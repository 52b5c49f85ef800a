/*
 * Fills in JUCE's launch options for a dialog, starts it asynchronously and returns the window to
 * the caller.
 */
#include "quarn/widgets/DialogLauncher.h"

namespace quarn::widgets
{
juce::DialogWindow* DialogLauncher::launch (const juce::String& title, std::unique_ptr<juce::Component> content,
                                            juce::Component* centreAround)
{
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = title;
    options.dialogBackgroundColour = juce::Colours::white;
    // Releasing the pointer hands the content to the options, and through them to the window, so
    // content is empty afterwards.
    options.content.setOwned (content.release());
    options.componentToCentreAround = centreAround;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = false;
    options.useBottomRightCornerResizer = false;

    auto* window = options.launchAsync();

    if (window != nullptr)
        window->setAlwaysOnTop (true);

    return window;
}
} // namespace quarn::widgets
