#include "plugin/ui/OrvaneSkin.h"

namespace orvane
{

void OrvaneSkin::selectGroups (int numberOfChannels, int meteringMode, int averageAlgorithm, bool isExpanded,
                               bool showPeaks)
{
    setBackgroundAttribute (juce::String (isExpanded ? "image_expanded" : "image") + (showPeaks ? "_peaks" : "_no_peaks"));

    const juce::String algorithmSuffix = averageAlgorithm == 1 ? "_itu" : "_rms";
    juce::String layoutName = numberOfChannels <= 2 ? "stereo" : "surround";

    // 5.0 has groups of its own in skins that draw it without an LFE; other skins show it in the 5.1 places.
    if (numberOfChannels == 5 && hasGroup (fivePointZeroLayoutName + algorithmSuffix))
        layoutName = fivePointZeroLayoutName;

    const auto fallbackName = layoutName + algorithmSuffix;

    const char* modeSuffix = "_normal";

    switch (meteringMode)
    {
        case 12:
            modeSuffix = "_k12";
            break;
        case 14:
            modeSuffix = "_k14";
            break;
        case 20:
            modeSuffix = "_k20";
            break;
        default:
            break;
    }

    setGroupNames (fallbackName + modeSuffix, fallbackName);
    reselectGroups();
}

bool OrvaneSkin::loadSkin (const juce::File& skinFile, int numberOfChannels, int meteringMode,
                           int averageAlgorithm, bool isExpanded, bool showPeaks)
{
    // Until the document is read, 5.0 is named by the 5.1 groups every skin has (the previous
    // document must not decide).
    selectGroups (numberOfChannels == 5 ? 6 : numberOfChannels, meteringMode, averageAlgorithm, isExpanded, showPeaks);

    if (!loadFile (skinFile, rootTag, fileVersion))
        return false;

    // The groups that depend on what the document holds (5.0) are chosen once it is loaded.
    selectGroups (numberOfChannels, meteringMode, averageAlgorithm, isExpanded, showPeaks);
    return true;
}

//==============================================================================
bool OrvaneSkin::isPlainSkinName (const juce::String& skinName)
{
    if (skinName.containsAnyOf ("/\\"))
        return false;

    // "~" would be taken as the home folder, "C:" as a drive.
    if (skinName.startsWithChar ('~') || (skinName.length() >= 2 && skinName[1] == ':'))
        return false;

    return skinName != "." && skinName != "..";
}

juce::File OrvaneSkin::findSkinFile (const juce::File& skinsDirectory, juce::String& skinName)
{
    const auto fileName = skinName + fileExtension;

    if (isPlainSkinName (skinName))
    {
        const auto skinFile = skinsDirectory.getChildFile (fileName);

        if (skinFile.getParentDirectory() == skinsDirectory && skinFile.existsAsFile())
            return skinFile;
    }

    log ("[Skin] file \"" + fileName + "\" not found");
    skinName = defaultSkinName;
    return skinsDirectory.getChildFile (juce::String (defaultSkinName) + fileExtension);
}

bool OrvaneSkin::loadSkinByName (const juce::File& skinsDirectory, juce::String& skinName, int numberOfChannels,
                                 int meteringMode, int averageAlgorithm, bool isExpanded, bool showPeaks)
{
    juce::StringArray candidates;
    auto requested = skinName;
    findSkinFile (skinsDirectory, requested); // logs a name without a file; requested becomes "Default" then
    candidates.add (requested);
    candidates.addIfNotAlreadyThere (defaultSkinName);
    candidates.addIfNotAlreadyThere (otherShippedSkinName);

    for (int i = 0; i < candidates.size(); ++i)
    {
        const auto skinFile = skinsDirectory.getChildFile (candidates[i] + fileExtension);

        if (loadSkin (skinFile, numberOfChannels, meteringMode, averageAlgorithm, isExpanded, showPeaks) && hasBackgroundImage())
        {
            skinName = candidates[i];
            return true;
        }

        if (i + 1 < candidates.size())
            log ("[Skin] skin \"" + candidates[i] + "\" cannot be used: trying \"" + candidates[i + 1] + "\"");
    }

    log ("[Skin] no skin in " + skinsDirectory.getFullPathName().quoted() + " can be used");
    skinName = defaultSkinName;
    return false;
}
} // namespace orvane
