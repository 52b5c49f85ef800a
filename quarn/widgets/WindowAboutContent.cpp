/*
 * Builds the About window's content, from a licence badge painted in code to the formatted chapter
 * text, and reacts to its two buttons. openDialog creates the content, has setUpContent fill it
 * and only then hands it to DialogLauncher. Within setUpContent the order counts: the size comes
 * first because arrangeContent computes positions from it, and the chapters go in before
 * arrangeContent recolours the text already present.
 */
#include "quarn/widgets/WindowAboutContent.h"
#include "quarn/widgets/DialogLauncher.h"

namespace quarn::widgets
{

namespace
{
constexpr int badgeWidth = 64;
constexpr int badgeHeight = 32;
constexpr float headlineFontHeight = 16.0f;
constexpr float textFontHeight = 15.0f;
const juce::Colour textBackgroundColour{0xffd3d3d3};

/** Paints the badge: a dark plate with "GPL" and a boxed version mark, "FREE SOFTWARE" below. */
juce::Image paintLicenceBadge (bool highlighted)
{
    // The image starts fully transparent, so the corners outside the rounded plate stay
    // see-through.
    juce::Image badge (juce::Image::ARGB, badgeWidth, badgeHeight, true);
    juce::Graphics g (badge);

    // The half-pixel inset centres the one-pixel outline on pixel centres: the left edge at 0.5
    // covers exactly 0 to 1, which keeps it sharp and inside the image.
    const juce::Rectangle<float> plate (0.5f, 0.5f, badgeWidth - 1.0f, badgeHeight - 1.0f);
    g.setColour (juce::Colour (0xff3a3a3a));
    g.fillRoundedRectangle (plate, 4.0f);
    g.setColour (juce::Colour (0xff9a9a9a));
    g.drawRoundedRectangle (plate, 4.0f, 1.0f);

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (17.0f, juce::Font::bold));
    g.drawText ("GPL", 4, 2, 36, 19, juce::Justification::centred, false);

    const juce::Rectangle<float> versionMark (41.0f, 4.0f, 19.0f, 15.0f);
    const auto markColour = highlighted ? juce::Colour (0xffffe000) : juce::Colour (0xffc8102e);
    g.setColour (markColour);
    g.fillRoundedRectangle (versionMark, 2.5f);
    g.setColour (highlighted ? juce::Colours::black : juce::Colours::white);
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    g.drawText ("v3", versionMark, juce::Justification::centred, false);

    g.setColour (juce::Colour (0xffe0e0e0));
    g.setFont (juce::Font (8.0f, juce::Font::bold));
    // The text gets one line of 58 pixels and may be squeezed to half its width to fit.
    g.drawFittedText ("FREE SOFTWARE", 3, 21, badgeWidth - 6, 9, juce::Justification::centred, 1, 0.5f);

    return badge;
}
} // namespace

juce::Image WindowAboutContent::licenceBadge (bool highlighted)
{
    // Drawn once per process and then served by the image cache, like an embedded image.
    const juce::int64 cacheKey = highlighted ? 0x4f7276616e654731 : 0x4f7276616e654730;
    // Each look has its own key, so the plain and the highlighted badge never replace each other.
    // The cache may release an image that nobody else holds; the lookup then gives a null image
    // and the badge is painted again.
    auto badge = juce::ImageCache::getFromHashCode (cacheKey);

    if (badge.isNull())
    {
        badge = paintLicenceBadge (highlighted);
        juce::ImageCache::addImageToCache (badge, cacheKey);
    }

    return badge;
}

WindowAboutContent::WindowAboutContent() = default;
WindowAboutContent::~WindowAboutContent() = default;

juce::DialogWindow* WindowAboutContent::openDialog (juce::Component* editor, int width, int height,
                                                    const juce::StringPairArray& chapters)
{
    // Without a display the framework cannot create the window; say so instead of failing.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        juce::Logger::outputDebugString ("[Orvane] No display: the window \"About Orvane\" cannot open");
        return nullptr;
    }

    // The content is complete before its ownership moves to the launcher; after the move this
    // pointer is empty and must not be used.
    auto content = std::make_unique<WindowAboutContent>();
    content->setUpContent (width, height, chapters);

    return DialogLauncher::launch ("About Orvane", std::move (content), editor);
}

void WindowAboutContent::setUpContent (int width, int height, const juce::StringPairArray& chapters)
{
    setSize (width, height);

    // Multi-line mode must be on before the chapters are inserted, since a single-line editor
    // turns line breaks into spaces. Read-only mode stops the user's typing but not insertions
    // made from code.
    aboutText.setMultiLine (true, true);
    aboutText.setReadOnly (true);
    addAndMakeVisible (aboutText);
    addChapters (chapters);

    addAndMakeVisible (licenceButton);
    licenceButton.addListener (this);
    const auto plain = licenceBadge (false);
    const auto highlighted = licenceBadge (true);
    // The badge is drawn at its own size without rescaling, and the transparent overlays leave its
    // colours untouched. Hovering and pressing share the highlighted picture. The final alpha
    // threshold of 0 makes the whole rectangle clickable, including the transparent corners.
    licenceButton.setImages (true, false, true,
                             plain, 1.0f, juce::Colours::transparentBlack,
                             highlighted, 1.0f, juce::Colours::transparentBlack,
                             highlighted, 1.0f, juce::Colours::transparentBlack,
                             0.0f);

    closeButton.setButtonText ("Close");
    addAndMakeVisible (closeButton);
    closeButton.addListener (this);

    arrangeContent();
}

void WindowAboutContent::addChapters (const juce::StringPairArray& chapters)
{
    // Keys and values are parallel arrays, so one index gives a headline and its text.
    const auto& keys = chapters.getAllKeys();
    const auto& texts = chapters.getAllValues();
    const juce::Font headlineFont (headlineFontHeight, juce::Font::bold);
    const juce::Font textFont (textFontHeight, juce::Font::plain);

    for (int i = 0; i < keys.size(); ++i)
    {
        if (texts[i].isEmpty())
            continue;

        // A font change affects only text inserted afterwards, so it is switched before each
        // insertion and earlier chapters keep their look.
        aboutText.setFont (headlineFont);
        aboutText.insertTextAtCaret (keys[i] + "\n");
        aboutText.setFont (textFont);
        aboutText.insertTextAtCaret (texts[i]);

        // The test looks at the position in the list, not at whether a later chapter has text:
        // with three chapters of which the last is empty, the second still ends in a line break.
        if (i < keys.size() - 1)
            aboutText.insertTextAtCaret ("\n");
    }

    // Inserting leaves the caret at the end; moving it to the start scrolls the view back to the
    // first chapter.
    aboutText.setCaretPosition (0);
}

void WindowAboutContent::arrangeContent()
{
    aboutText.setColour (juce::TextEditor::backgroundColourId, textBackgroundColour);
    aboutText.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    // The text colour set above applies to new text only, so the chapters already inserted need
    // recolouring.
    aboutText.applyColourToAllText (juce::Colours::black);
    aboutText.setColour (juce::TextEditor::highlightColourId, juce::Colours::yellow.withAlpha (0.75f));
    aboutText.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::black);

    closeButton.setColour (juce::TextButton::buttonColourId, juce::Colours::yellow);
    closeButton.setColour (juce::TextButton::textColourOffId, juce::Colours::black);

    const auto w = getWidth();
    const auto h = getHeight();
    // A strip of 47 pixels at the bottom is kept for the buttons. At a height of 400 the text ends
    // at 353, the badge covers 359 to 391 and the close button 366 to 386.
    aboutText.setBounds (0, 0, w, h - 47);
    licenceButton.setBounds (6, h - 41, 64, 32);
    closeButton.setBounds (w - 70, h - 34, 60, 20);
}

void WindowAboutContent::buttonClicked (juce::Button* button)
{
    if (button == &closeButton)
    {
        // The window is looked up at the click because this content does not store it; outside a
        // dialog window the click does nothing.
        if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
            window->exitModalState (1);
    }
    else if (button == &licenceButton)
    {
        juce::URL (licenceUrl).launchInDefaultBrowser();
    }
}

} // namespace quarn::widgets
