#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quarn::widgets
{

/** The content of the About window: the chapters (headline and text pairs) in a read-only text view,
    a GNU GPL v3 badge that opens the licence in the web browser and "Close", which ends the window's
    modal state with 1. Message thread only. */
class WindowAboutContent : public juce::Component,
                           public juce::Button::Listener
{
public:
    WindowAboutContent();
    ~WindowAboutContent() override;

    /** Opens the modal, always-on-top "About Orvane" window of the given size (in pixels) centred
        around the editor and returns it (it owns and deletes this content). Chapters are shown in the
        order they were added; a chapter with empty text is left out. */
    static juce::DialogWindow* openDialog (juce::Component* editor, int width, int height,
                                           const juce::StringPairArray& chapters);

    //==============================================================================
    /** Colours and places the text view and the two buttons. */
    virtual void arrangeContent();
    /** Sizes the content and fills it with the chapters. */
    virtual void setUpContent (int width, int height, const juce::StringPairArray& chapters);
    /** Appends the chapters to the text view and shows its top. */
    virtual void addChapters (const juce::StringPairArray& chapters);

    /** "Close" and the licence badge. */
    void buttonClicked (juce::Button* button) override;

    //==============================================================================
    /** The text view (for tests and the snapshot tool). */
    juce::TextEditor& getTextEditor() noexcept { return aboutText; }
    /** The licence badge button. */
    juce::ImageButton& getLicenceButton() noexcept { return licenceButton; }
    /** The "Close" button. */
    juce::TextButton& getCloseButton() noexcept { return closeButton; }

    /** The web page the licence badge opens. */
    static constexpr const char* licenceUrl = "https://www.gnu.org/licenses/gpl-3.0.html";
    /** The licence badge, 64 × 32 pixels; highlighted with its version mark in yellow. */
    static juce::Image licenceBadge (bool highlighted);

private:
    juce::TextEditor aboutText;
    juce::TextButton closeButton;
    juce::ImageButton licenceButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowAboutContent)
};

} // namespace quarn::widgets
