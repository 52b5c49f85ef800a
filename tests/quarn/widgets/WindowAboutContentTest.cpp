/*
 * Checks the content of an "about" window: the text built from titled chapters, the placement of
 * its parts, and the result its close button hands back. Most checks need only the content
 * component itself. The closing test puts it in a modal window and runs the message loop, as the
 * result arrives through a callback.
 */
#include <gtest/gtest.h>
#include "quarn/widgets/WindowAboutContent.h"

using quarn::widgets::WindowAboutContent;

TEST (WindowAboutContent, WritesChaptersInOrderAndSkipsEmptyOnes)
{
    juce::StringPairArray chapters;
    chapters.set ("Orvane v2.8.1 (VST3)", "A meter.\n");
    chapters.set ("Empty", "");
    chapters.set ("Libraries", "FFTW\nJUCE\nVST\n");
    chapters.set ("Last", "");

    WindowAboutContent content;
    content.setUpContent (270, 540, chapters);

    // A chapter gives its title, a newline, its text and one more newline, so a text ending in a
    // newline is followed by a blank line.
    EXPECT_EQ (content.getTextEditor().getText(), "Orvane v2.8.1 (VST3)\nA meter.\n\nLibraries\nFFTW\nJUCE\nVST\n\n");
    EXPECT_EQ (content.getTextEditor().getCaretPosition(), 0);
    EXPECT_TRUE (content.getTextEditor().isReadOnly());
}

TEST (WindowAboutContent, LaysOutTheTextBadgeAndClose)
{
    WindowAboutContent content;
    content.setUpContent (270, 540, {});

    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 270, 540));
    // The text leaves a strip of 540 - 493 = 47 pixels at the bottom for the badge and the close
    // button.
    EXPECT_EQ (content.getTextEditor().getBounds(), juce::Rectangle<int> (0, 0, 270, 493));
    EXPECT_EQ (content.getLicenceButton().getBounds(), juce::Rectangle<int> (6, 499, 64, 32));
    EXPECT_EQ (content.getCloseButton().getBounds(), juce::Rectangle<int> (200, 506, 60, 20));

    const auto plain = WindowAboutContent::licenceBadge (false);
    const auto highlighted = WindowAboutContent::licenceBadge (true);
    EXPECT_EQ (plain.getBounds(), juce::Rectangle<int> (0, 0, 64, 32));
    EXPECT_EQ (highlighted.getBounds(), juce::Rectangle<int> (0, 0, 64, 32));
    EXPECT_NE (plain.getPixelAt (50, 11), highlighted.getPixelAt (50, 11)) << "the version mark lights up";
    EXPECT_EQ (content.getLicenceButton().getNormalImage().getWidth(), 64);
}

TEST (WindowAboutContent, CloseEndsTheWindowWithOne)
{
    WindowAboutContent content;
    content.setUpContent (270, 540, {});
    juce::DialogWindow window ("About Orvane", juce::Colours::white, true, false);
    window.setContentNonOwned (&content, true);
    int result = -1;
    // The last argument, false, keeps JUCE from deleting the window on dismissal, as it lives on
    // the stack.
    window.enterModalState (false, juce::ModalCallbackFunction::create ([&result] (int r)
                                                                        { result = r; }),
                            false);

    // triggerClick only posts a message, so nothing happens until the loop below runs.
    content.getCloseButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (result, 1);
    window.clearContentComponent();
}

TEST (WindowAboutContent, OpeningWithoutADisplayGivesNoWindow)
{
    // GTEST_SKIP returns from the test, so no real window opens where a display exists.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        GTEST_SKIP() << "a display is available";

    EXPECT_EQ (WindowAboutContent::openDialog (nullptr, 270, 540, {}), nullptr);
}
