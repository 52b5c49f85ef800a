#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quarn::widgets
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
    /** Reads the skin names and the default skin of the directory (blocks until listed); creates
        "default_skin.ini" with "Default" when it is missing. */
    virtual void scanDirectory (const juce::File& skinsDirectory);
    /** The name of a row; empty text for a row outside the list. */
    virtual juce::String skinNameAt (int row) const;
    /** Makes the skin of a listed row the default of new instances and rewrites "default_skin.ini";
        a row outside the list (no selection) changes nothing. */
    virtual void makeDefault (int row);

    //==============================================================================
    /** The default skin of new instances, as read from or written to the default-skin file. */
    const juce::String& getDefaultSkinName() const noexcept { return defaultSkinName; }
    /** The default-skin file of the scanned directory. */
    const juce::File& getDefaultSkinFile() const noexcept { return defaultSkinFile; }

    /** The name of the file that holds the default skin of new instances. */
    static constexpr const char* defaultSkinFileName = "default_skin.ini";
    /** Writes the whole content of the default-skin file as UTF-16 with a byte-order mark. */
    static bool writeDefaultSkinFile (const juce::File& file, const juce::String& skinName);

private:
    juce::WildcardFileFilter fileFilter{"*.skin", juce::String(), "Skin files"};
    juce::TimeSliceThread scannerThread{"Skin directory scanner"};
    juce::File defaultSkinFile;
    juce::String defaultSkinName;
    juce::StringArray skinNames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SkinListBoxModel)
};

} // namespace quarn::widgets
