#pragma once

#include "quarn/skin/Skin.h"

namespace orvane
{

/** The plug-in's skin: fixes the skin file's root tag and version and derives, from the meter's state,
    which element groups apply and which attribute names the background images. Also finds a skin file
    by name in the skins directory. Message thread only; one instance belongs to the editor. */
class OrvaneSkin : public quarn::skin::Skin
{
public:
    /** Root tag of a skin file. */
    static constexpr const char* rootTag = "orvane-skin";
    /** Version a skin file is expected to carry. */
    static constexpr const char* fileVersion = "1.4";
    /** Extension of skin files. */
    static constexpr const char* fileExtension = ".skin";
    /** The skin used when the chosen one is missing. */
    static constexpr const char* defaultSkinName = "Default";
    /** Layout part of the group names for 5.0 ("surround50_rms", "surround50_itu_k20", …); a skin
        without these groups shows 5.0 in its 5.1 ("surround") groups. */
    static constexpr const char* fivePointZeroLayoutName = "surround50";
    /** The other skin that ships with the plug-in, used when "Default" cannot be. */
    static constexpr const char* otherShippedSkinName = "Compact";

    OrvaneSkin() = default;

    //==============================================================================
    /** Chooses the groups and the background attribute for a meter state: channel count, metering mode
        (0, 12, 14 or 20), averaging algorithm (0 RMS, 1 ITU-R BS.1770-1), expanded view and peak display.
        When a skin is loaded, its groups are selected again at once. Groups are named
        "<layout>_<algorithm>[_<mode>]": layout "stereo" (1-2 channels), "surround50" (5 channels, when
        the skin has it) or "surround"; algorithm "rms" or "itu"; mode "normal", "k12", "k14", "k20". */
    void selectGroups (int numberOfChannels, int meteringMode, int averageAlgorithm, bool isExpanded, bool showPeaks);

    /** Selects the groups for a meter state, then reads a skin file; true when it is usable. */
    bool loadSkin (const juce::File& skinFile, int numberOfChannels, int meteringMode, int averageAlgorithm,
                   bool isExpanded, bool showPeaks);

    //==============================================================================
    /** The skin file of a skin name in the skins directory. A name without a file, or one that would name
        a file outside the directory, is logged and replaced by "Default" (skinName is updated to the name
        actually used); the "Default" file is returned whether it exists or not. */
    static juce::File findSkinFile (const juce::File& skinsDirectory, juce::String& skinName);

    /** True when a skin name is a plain file name: no path separator, no root, home or drive prefix and
        no parent-folder step, so that it stays inside the skins directory. */
    static bool isPlainSkinName (const juce::String& skinName);

    /** Loads a skin by name for the meter state. A skin that is missing or cannot be used (not
        readable, malformed, no background image for the state) gives way to "Default", and a
        "Default" that cannot be used to the other shipped skin, each step logged. skinName becomes
        the name actually used, which the caller stores. False when no skin could be used. */
    bool loadSkinByName (const juce::File& skinsDirectory, juce::String& skinName, int numberOfChannels,
                         int meteringMode, int averageAlgorithm, bool isExpanded, bool showPeaks);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvaneSkin)
};
} // namespace orvane
