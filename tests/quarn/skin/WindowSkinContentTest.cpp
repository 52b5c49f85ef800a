/*
 * Checks the skin chooser against real files: which skins it lists, how it sizes itself and what
 * its two buttons do. A test lays out a temporary skins folder, fills the content from it with
 * setUpContent and, where a button's effect on the window matters, puts the content in a modal
 * window kept off the desktop. Clicks and modal results arrive as messages, so the dialog helper
 * runs the message loop before a test reads them. The content keeps hold of the skin name variable
 * it was given and writes the choice back to it, so that variable has to outlive the content.
 */
#include <gtest/gtest.h>
#include "quarn/skin/SkinTestSupport.h"
#include "quarn/skin/WindowSkinContent.h"

using quarn::skin::SkinListBoxModel;
using quarn::skin::WindowSkinContent;

namespace
{

/** A skins directory on disk with the given skin files (plus files the list must ignore). */
class SkinsDirectory
{
public:
    explicit SkinsDirectory (const juce::StringArray& skinNames)
    {
        // createTempFile only picks an unused name, so this call creates the root and the folders
        // between as well.
        directory.createDirectory();

        for (const auto& name : skinNames)
            directory.getChildFile (name + ".skin").replaceWithText ("<orvane-skin version=\"1.4\"/>");

        directory.getChildFile ("readme.txt").replaceWithText ("not a skin");
        // A folder with the right extension, so that a scan matching on the name alone would list
        // one entry too many.
        directory.getChildFile ("Folder.skin").createDirectory();
    }

    // The body runs before any member is destroyed, so the files go while the temporary config
    // folder is still in force.
    ~SkinsDirectory() { root.deleteRecursively(); }

    // Declared first, so the environment variable is redirected before the other members exist and
    // restored after they are gone.
    quarn::skin::test::ScopedConfigHome configHome;
    juce::File root{juce::File::createTempFile ("orvane-skins")};
    // Built from root, which therefore has to stay declared above it.
    juce::File directory{root.getChildFile ("orvane").getChildFile ("skins")};
    /** The file beside the skins, which is read but never written. */
    juce::File defaultFile() const { return directory.getChildFile ("default_skin.ini"); }
    /** The user's file, which "Default" writes. */
    juce::File userDefaultFile() const { return configHome.defaultSkinFile(); }
};

/** The window the content sits in, modal without a desktop peer, recording how it ended. */
struct ModalDialog
{
    // Expects content that setUpContent has already sized, because the window takes its size from
    // it.
    explicit ModalDialog (juce::Component& content)
    {
        window.setContentNonOwned (&content, true);
        // The callback captures this, so it has to run, or be used up, before the dialog dies. The
        // last argument keeps the modal manager from deleting the window, which is a member here.
        window.enterModalState (false, juce::ModalCallbackFunction::create ([this] (int r)
                                                                            { result = r; }),
                                false);
    }

    ~ModalDialog()
    {
        // False asks whether the window is modal at all, not only whether it is the foremost one.
        // A test that never closed the window ends it here with 0.
        if (window.isCurrentlyModal (false))
            window.exitModalState (0);

        // The modal callback is delivered asynchronously; running the loop lets it write to result
        // while that member still exists.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        window.clearContentComponent();
    }

    // triggerClick only posts the click, so the loop has to run before the button's effect, or the
    // modal result it causes, can be checked.
    void click (juce::Button& button)
    {
        button.triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    juce::DialogWindow window{"Select skin", juce::Colours::white, true, false};
    // Stays -1 until the modal state ends, which tells "still open" apart from the results 1 and
    // 2.
    int result = -1;
};

/** The content's bytes read back: UTF-16 little endian with a byte-order mark. */
juce::String readUtf16File (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto* data = static_cast<const juce::uint8*> (bytes.getData());

    // The size is tested first so that an empty or missing file never has its bytes read. An odd
    // size would leave half a code unit at the end.
    if (bytes.getSize() < 2 || data[0] != 0xff || data[1] != 0xfe || bytes.getSize() % 2 != 0)
        return "<not UTF-16 with a byte-order mark>";

    juce::String text;

    // Starts after the two mark bytes and puts the low byte first: 0x42 0x00 gives 0x42, "B".
    // Surrogate pairs are not joined, which is enough for the plain names used here.
    for (size_t i = 2; i + 1 < bytes.getSize(); i += 2)
        text += juce::String::charToString (static_cast<juce::juce_wchar> (data[i] | (data[i + 1] << 8)));

    return text;
}

} // namespace

TEST (WindowSkinContent, ThreeSkinsSizeTheListAndTheContent)
{
    // "My.Skin" is stored as "My.Skin.skin", so only the last extension may be cut from the name.
    SkinsDirectory skins ({"Default", "My.Skin", "Zebra"});
    juce::String skinName ("Zebra");
    WindowSkinContent content;
    content.setUpContent (skinName, skins.directory);

    auto& model = content.getListModel();
    ASSERT_EQ (model.getNumRows(), 3);
    EXPECT_EQ (model.skinNameAt (0), "Default");
    EXPECT_EQ (model.skinNameAt (1), "My.Skin");
    EXPECT_EQ (model.skinNameAt (2), "Zebra");
    EXPECT_EQ (model.skinNameAt (3), "");
    EXPECT_EQ (model.skinNameAt (-1), "");
    // The lookup is case-sensitive: "Zebra" is in row 2, but "zebra" is not found.
    EXPECT_EQ (model.rowOfSkin ("zebra"), -1);

    const auto rowHeight = content.getListBox().getRowHeight();
    EXPECT_EQ (content.getListBox().getBounds(), juce::Rectangle<int> (10, 10, 130, 3 * rowHeight + 2));
    EXPECT_EQ (content.getWidth(), 150);
    // From top to bottom: margin 10, list 3 rows + 2, gap 10, buttons 20, margin 10, which adds up
    // to 3 rows + 52. The buttons therefore start at 10 + 2 + 10 = 22 below the rows' height.
    EXPECT_EQ (content.getHeight(), 3 * rowHeight + 52);
    EXPECT_EQ (content.getSelectButton().getBounds(), juce::Rectangle<int> (10, 3 * rowHeight + 22, 60, 20));
    EXPECT_EQ (content.getDefaultButton().getBounds(), juce::Rectangle<int> (80, 3 * rowHeight + 22, 60, 20));
    EXPECT_EQ (content.getListBox().getSelectedRow(), 2);

    // Without a default-skin file the default is "Default", and no file is created for it.
    EXPECT_FALSE (skins.defaultFile().exists());
    EXPECT_FALSE (skins.userDefaultFile().exists());
    EXPECT_EQ (model.getDefaultSkinName(), "Default");
}

TEST (WindowSkinContent, SelectEndsWithOneForTheCurrentSkinAndTwoForAnother)
{
    SkinsDirectory skins ({"Alpha", "Beta", "Gamma"});

    struct Case
    {
        int row;
        int expectedResult;
        const char* expectedName;
    };

    // "Beta" in row 1 is the current skin, so only that row gives 1. Each case builds its own
    // content and dialog, since Select ends the modal state.
    for (const auto& c : {Case{1, 1, "Beta"}, Case{2, 2, "Gamma"}, Case{0, 2, "Alpha"}})
    {
        SCOPED_TRACE (c.row);
        juce::String skinName ("Beta");
        WindowSkinContent content;
        content.setUpContent (skinName, skins.directory);
        ModalDialog dialog (content);

        content.getListBox().selectRow (c.row);
        dialog.click (content.getSelectButton());

        EXPECT_EQ (dialog.result, c.expectedResult);
        EXPECT_EQ (skinName, c.expectedName);
    }
}

TEST (WindowSkinContent, DefaultRewritesTheFileAndKeepsThisInstancesSkin)
{
    SkinsDirectory skins ({"Alpha", "Beta", "Gamma"});
    juce::String skinName ("Alpha");
    WindowSkinContent content;
    content.setUpContent (skinName, skins.directory);
    ModalDialog dialog (content);

    content.getListBox().selectRow (1);
    dialog.click (content.getDefaultButton());

    EXPECT_EQ (readUtf16File (skins.userDefaultFile()), "Beta");
    // Read a second time through the framework, which recognises the byte-order mark and has to
    // arrive at the same text.
    EXPECT_EQ (skins.userDefaultFile().loadFileAsString(), "Beta");
    EXPECT_FALSE (skins.defaultFile().exists()) << "nothing is written beside the skins";
    EXPECT_EQ (content.getListModel().getDefaultSkinName(), "Beta");
    EXPECT_EQ (skinName, "Alpha");
    EXPECT_EQ (dialog.result, -1) << "\"Default\" leaves the window open";

    // A later window reads the new default back.
    SkinListBoxModel reread;
    // No default file lies beside the skins here, so "Beta" can only come from the user's file.
    reread.scanDirectory (skins.directory);
    EXPECT_EQ (reread.getDefaultSkinName(), "Beta");
}

TEST (WindowSkinContent, AnExistingDefaultFileIsReadNotReplaced)
{
    SkinsDirectory skins ({"Alpha", "Beta"});
    // Written as UTF-16 with a byte-order mark. "Beta" is neither the first skin nor the fallback
    // "Default", so finding it proves the file was read.
    skins.defaultFile().replaceWithText ("Beta", true, true, "\r\n");

    SkinListBoxModel model;
    model.scanDirectory (skins.directory);
    EXPECT_EQ (model.getDefaultSkinName(), "Beta");
    EXPECT_EQ (readUtf16File (skins.defaultFile()), "Beta");
}

TEST (WindowSkinContent, EmptyAndMissingDirectoriesGiveAnEmptyList)
{
    SkinsDirectory skins ({});

    for (const auto& directory : {skins.directory, skins.root.getChildFile ("missing")})
    {
        SCOPED_TRACE (directory.getFullPathName());
        // Goes into the existing directory in both rounds; the round with the missing directory
        // must not pick it up.
        skins.defaultFile().replaceWithText ("Alpha", true, true, "\r\n");
        juce::String skinName ("Alpha");
        WindowSkinContent content;
        content.setUpContent (skinName, directory);
        ModalDialog dialog (content);

        EXPECT_EQ (content.getListModel().getNumRows(), 0);
        EXPECT_EQ (content.getListBox().getSelectedRow(), -1);
        EXPECT_EQ (content.getHeight(), 52);
        EXPECT_EQ (content.getSelectButton().getBounds(), juce::Rectangle<int> (10, 22, 60, 20));

        // "Default" with nothing selected leaves the stored default alone and writes nothing.
        dialog.click (content.getDefaultButton());
        // The stored "Alpha" is reported although no such skin is listed; the missing directory
        // has no file and gives the fallback.
        EXPECT_EQ (content.getListModel().getDefaultSkinName(), directory == skins.directory ? "Alpha" : "Default");
        EXPECT_FALSE (skins.userDefaultFile().exists());
        EXPECT_EQ (directory.getChildFile ("default_skin.ini").exists(), directory == skins.directory);

        // "Select" with nothing selected hands back empty text (the editor falls back to "Default").
        dialog.click (content.getSelectButton());
        // The empty name differs from the current "Alpha", so the result is the one for a changed
        // skin.
        EXPECT_EQ (dialog.result, 2);
        EXPECT_EQ (skinName, "");
    }
}

TEST (WindowSkinContent, SelectOutsideAWindowChangesNothing)
{
    SkinsDirectory skins ({"Alpha", "Beta"});
    juce::String skinName ("Alpha");
    WindowSkinContent content;
    content.setUpContent (skinName, skins.directory);

    content.getListBox().selectRow (1);
    // Called directly, without a click message, because no modal window surrounds the content and
    // no loop has to run.
    content.buttonClicked (&content.getSelectButton());
    EXPECT_EQ (skinName, "Alpha");
}

TEST (WindowSkinContent, OpeningWithoutADisplayGivesNoWindow)
{
    // Only a machine without a display can show this case; elsewhere a real window could open, so
    // the test stops here.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        GTEST_SKIP() << "a display is available";

    SkinsDirectory skins ({"Alpha"});
    juce::String skinName ("Alpha");
    EXPECT_EQ (WindowSkinContent::openDialog (nullptr, skinName, skins.directory), nullptr);
    EXPECT_FALSE (skins.defaultFile().exists()) << "nothing is touched when no window opens";
}
