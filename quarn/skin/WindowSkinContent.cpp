/*
 * Builds the skin window's content and carries the user's choice back to the caller. openDialog()
 * fills the content through setUpContent(), which scans the directory, connects list and buttons
 * and lays them out, then passes ownership to DialogLauncher. The caller's string is held by
 * pointer: the Select button writes through it and ends the modal state, while the owner watcher
 * clears it when the editor goes away first.
 */
#include "quarn/skin/WindowSkinContent.h"
#include "quarn/widgets/DialogLauncher.h"

namespace quarn::skin
{

namespace
{
const juce::Colour listOutlineColour{0xff808080};
const juce::Colour selectButtonColour{0xffffff00};
constexpr int contentWidth = 150;
} // namespace

WindowSkinContent::WindowSkinContent() = default;

WindowSkinContent::~WindowSkinContent()
{
    // A null owner means there was no editor or it is already gone, so there is nothing to detach
    // from.
    if (owner != nullptr)
        owner->removeComponentListener (&ownerWatcher);

    // listModel is declared after skinList and so destroyed before it; the list box must let go of
    // the model first.
    skinList.setModel (nullptr);
}

juce::DialogWindow* WindowSkinContent::openDialog (juce::Component* editor, juce::String& skinName,
                                                   const juce::File& skinsDirectory)
{
    // Without a display the framework cannot create the window; say so instead of failing.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        juce::Logger::outputDebugString ("[Skin] No display: the window \"Select skin\" cannot open");
        return nullptr;
    }

    auto content = std::make_unique<WindowSkinContent>();
    content->setUpContent (skinName, skinsDirectory);

    if (editor != nullptr)
    {
        content->owner = editor;
        editor->addComponentListener (&content->ownerWatcher);
    }

    return widgets::DialogLauncher::launch ("Select skin", std::move (content), editor);
}

void WindowSkinContent::setUpContent (juce::String& currentSkinName, const juce::File& skinsDirectory)
{
    skinName = &currentSkinName;
    // The scan comes before the model is attached, so the list box finds the finished rows when it
    // first asks.
    listModel.scanDirectory (skinsDirectory);

    skinList.setModel (&listModel);
    addAndMakeVisible (skinList);
    skinList.setMultipleSelectionEnabled (false);
    skinList.updateContent();

    const auto currentRow = listModel.rowOfSkin (currentSkinName);

    if (currentRow >= 0)
    {
        skinList.selectRow (currentRow, false, true);
        skinList.scrollToEnsureRowIsOnscreen (currentRow);
    }
    else
    {
        skinList.deselectAllRows();
    }

    selectButton.setButtonText ("Select");
    defaultButton.setButtonText ("Default");

    for (auto* button : {&selectButton, &defaultButton})
    {
        addAndMakeVisible (button);
        button->addListener (this);
    }

    arrangeContent();
}

void WindowSkinContent::arrangeContent()
{
    skinList.setOutlineThickness (1);
    skinList.setColour (juce::ListBox::backgroundColourId, juce::Colours::white);
    skinList.setColour (juce::ListBox::outlineColourId, listOutlineColour);

    selectButton.setColour (juce::TextButton::buttonColourId, selectButtonColour);
    selectButton.setColour (juce::TextButton::textColourOffId, juce::Colours::black);

    const auto listHeight = skinList.getRowHeight() * listModel.getNumRows();

    // With three rows of 22 pixels listHeight is 66: the list with its outline runs from y 10 to
    // 78, the buttons from 88 to 108, and a margin of 10 makes the height 118.
    setSize (contentWidth, listHeight + 52);
    skinList.setBounds (10, 10, 130, listHeight + 2);
    selectButton.setBounds (10, listHeight + 22, 60, 20);
    defaultButton.setBounds (80, listHeight + 22, 60, 20);
}

void WindowSkinContent::buttonClicked (juce::Button* button)
{
    if (button == &selectButton)
    {
        const auto chosen = listModel.skinNameAt (skinList.getSelectedRow());

        if (findParentComponentOfClass<juce::DialogWindow>() == nullptr || skinName == nullptr)
            return;

        if (chosen == *skinName)
        {
            exitDialog (1);
        }
        else
        {
            *skinName = chosen;
            exitDialog (2);
        }
    }
    else if (button == &defaultButton)
    {
        // Without a selection the row is -1 and the model ignores it; the repaint moves the bold
        // face to the new default.
        listModel.makeDefault (skinList.getSelectedRow());
        skinList.repaint();
    }
}

void WindowSkinContent::exitDialog (int result)
{
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (result);
}

void WindowSkinContent::OwnerWatcher::componentBeingDeleted (juce::Component& deletedOwner)
{
    deletedOwner.removeComponentListener (this);
    // The string may vanish with the editor; a null pointer makes a later click on Select return
    // early.
    content.skinName = nullptr;
    content.exitDialog (0);
}

} // namespace quarn::skin
