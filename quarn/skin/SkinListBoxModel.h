#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quarn::skin
{

/** The rows of the skin window: the names of the "*.skin" files in the skins directory, the default
    skin of new instances in bold. The directory is listed on the "Skin directory scanner" thread
    while the message thread waits, so the names are only touched on the message thread. */
class SkinListBoxModel : public juce::ListBoxModel
{
public:
    SkinListBoxModel();
    /** Stops the scanner thread. */
    ~SkinListBoxModel() override;

    /** The number of skin names. */
    int getNumRows() override;
    /** Draws one name: light blue under a selected row, bold for the default skin. */
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;

    //==============================================================================
    /** The first row whose name equals the given one (case-sensitive), −1 when it is not listed. */
    virtual int rowOfSkin (const juce::String& name) const;
    /** Reads the skin names of the directory (blocks until listed) and the default skin (the user's
        "default_skin.ini", else the directory's, else "Default"); writes nothing. */
    virtual void scanDirectory (const juce::File& skinsDirectory);
    /** The name of a row; empty text for a row outside the list. */
    virtual juce::String skinNameAt (int row) const;
    /** Makes the skin of a listed row the default of new instances and rewrites the user's
        "default_skin.ini" (never the one in the skins directory); a row outside the list changes nothing. */
    virtual void makeDefault (int row);

    //==============================================================================
    /** The default skin of new instances, as read from or written to the default-skin file. */
    const juce::String& getDefaultSkinName() const noexcept { return defaultSkinName; }
    /** The default-skin file "Default" writes: the user's (see DefaultSkinFile). */
    const juce::File& getDefaultSkinFile() const noexcept { return defaultSkinFile; }

    /** The name of the file that holds the default skin of new instances. */
    static constexpr const char* defaultSkinFileName = "default_skin.ini";

private:
    juce::WildcardFileFilter fileFilter{"*.skin", juce::String(), "Skin files"};
    juce::TimeSliceThread scannerThread{"Skin directory scanner"};
    juce::File defaultSkinFile;
    juce::String defaultSkinName;
    juce::StringArray skinNames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SkinListBoxModel)
};

} // namespace quarn::skin
