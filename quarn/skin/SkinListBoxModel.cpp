/*
 * Supplies a list box with skin names taken from a directory listing and keeps the default skin's
 * name beside them. scanDirectory() has to run first: it refills the names and loads the default,
 * which painting, lookup and makeDefault() then use. Nothing here notifies a list box, so one that
 * shows this model needs its own update after a rescan.
 */
#include "quarn/skin/SkinListBoxModel.h"

#include "quarn/skin/DefaultSkinFile.h"

namespace quarn::skin
{

namespace
{
constexpr int scanPollMilliseconds = 20;
constexpr float rowFontHeight = 14.0f;
const juce::Colour selectedRowColour{0xffadd8e6};
} // namespace

SkinListBoxModel::SkinListBoxModel() = default;

SkinListBoxModel::~SkinListBoxModel()
{
    scannerThread.stopThread (2000);
}

int SkinListBoxModel::getNumRows()
{
    return skinNames.size();
}

void SkinListBoxModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (selected)
        g.fillAll (selectedRowColour);

    const auto name = skinNameAt (row);
    g.setFont (juce::Font (rowFontHeight, name == defaultSkinName ? juce::Font::bold : juce::Font::plain));
    g.setColour (juce::Colours::black);
    g.drawText (name, 2, 0, width - 4, height, juce::Justification::centredLeft, true);
}

int SkinListBoxModel::rowOfSkin (const juce::String& name) const
{
    return skinNames.indexOf (name, false);
}

void SkinListBoxModel::scanDirectory (const juce::File& skinsDirectory)
{
    skinNames.clear();

    // The listing needs a running thread to make progress, so the thread is started before the
    // wait below.
    juce::DirectoryContentsList listing (&fileFilter, scannerThread);
    listing.setDirectory (skinsDirectory, false, true);
    scannerThread.startThread();

    defaultSkinFile = DefaultSkinFile::userFile();
    defaultSkinName = DefaultSkinFile::readName (skinsDirectory);

    while (listing.isStillLoading())
        juce::Thread::sleep (scanPollMilliseconds);

    for (int i = 0; i < listing.getNumFiles(); ++i)
        skinNames.add (listing.getFile (i).getFileNameWithoutExtension());
}

juce::String SkinListBoxModel::skinNameAt (int row) const
{
    return skinNames[row];
}

void SkinListBoxModel::makeDefault (int row)
{
    // A list box without a selection reports row -1, which ends here before the default or its
    // file is touched.
    if (!juce::isPositiveAndBelow (row, skinNames.size()))
        return;

    defaultSkinName = skinNameAt (row);

    if (!DefaultSkinFile::writeName (defaultSkinName))
        juce::Logger::outputDebugString ("[Skin] cannot write the default skin to " + defaultSkinFile.getFullPathName());
}

} // namespace quarn::skin
