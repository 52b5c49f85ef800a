#pragma once

#include "quarn/skin/SkinListBoxModel.h"

namespace quarn::skin
{

/** The content of the "Select skin" window: the list of skins, "Select" (this instance's skin) and
    "Default" (the skin of new instances). It ends the window's modal state with 1 when the chosen
    skin is the current one, 2 when it has stored another name in the caller's skin name, and the
    window ends with 0 when closed otherwise. Message thread only. */
class WindowSkinContent : public juce::Component,
                          public juce::Button::Listener
{
public:
    WindowSkinContent();
    ~WindowSkinContent() override;

    /** Opens the modal, always-on-top "Select skin" window centred around the editor and returns it
        (it owns and deletes this content). skinName is the editor's current skin name, updated in
        place by "Select"; it must live as long as the editor. The window closes with 0 when the
        editor is deleted first. Attach the editor's handler with juce::ModalCallbackFunction. */
    static juce::DialogWindow* openDialog (juce::Component* editor, juce::String& skinName,
                                           const juce::File& skinsDirectory);

    //==============================================================================
    /** Colours and places the list and the buttons; the size follows the number of skins. */
    virtual void arrangeContent();
    /** Lists the skins directory, selects the current skin and builds the content. */
    virtual void setUpContent (juce::String& skinName, const juce::File& skinsDirectory);

    /** "Select" and "Default". */
    void buttonClicked (juce::Button* button) override;

    //==============================================================================
    /** The list box (for the editor's tests and the snapshot tool). */
    juce::ListBox& getListBox() noexcept { return skinList; }
    /** The list's model. */
    SkinListBoxModel& getListModel() noexcept { return listModel; }
    /** The "Select" button. */
    juce::TextButton& getSelectButton() noexcept { return selectButton; }
    /** The "Default" button. */
    juce::TextButton& getDefaultButton() noexcept { return defaultButton; }

private:
    /** Ends the modal state of the enclosing dialog window, if there is one. */
    void exitDialog (int result);

    /** Closes the window when the editor that owns the skin name is deleted before it. */
    struct OwnerWatcher : public juce::ComponentListener
    {
        explicit OwnerWatcher (WindowSkinContent& contentToClose) :
            content (contentToClose) {}
        void componentBeingDeleted (juce::Component& owner) override;
        WindowSkinContent& content;
    };

    juce::ListBox skinList;
    SkinListBoxModel listModel;
    juce::TextButton selectButton;
    juce::TextButton defaultButton;
    juce::String* skinName = nullptr;
    OwnerWatcher ownerWatcher{*this};
    juce::Component::SafePointer<juce::Component> owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowSkinContent)
};

} // namespace quarn::skin
