#pragma once

#include <juce_core/juce_core.h>

namespace quarn::skin
{

/** The file "default_skin.ini" that names the skin new plug-in instances start with. It is kept in the
    user's configuration folder, $XDG_CONFIG_HOME/orvane/ (~/.config/orvane/ when that is unset, empty or
    not absolute), which is read first and is the only one ever written: the plug-in's own folder may be
    a read-only system-wide install. A file beside the skins, as older versions wrote and as a package may
    ship, is still read when the user has none. Both are read as regular files of at most 4 KB; a file
    that holds no skin name is logged with a short escaped excerpt and skipped. Message thread. */
class DefaultSkinFile
{
public:
    /** Name of the file, in either folder. */
    static constexpr const char* fileName = "default_skin.ini";
    /** Name of the folder inside the user's configuration folder. */
    static constexpr const char* configFolderName = "orvane";
    /** Largest file read, in bytes; a skin name is far shorter. */
    static constexpr size_t maximumBytes = 4096;
    /** The name when no file holds one. */
    static constexpr const char* fallbackName = "Default";

    /** The user's file: $XDG_CONFIG_HOME/orvane/default_skin.ini, or ~/.config/orvane/default_skin.ini. */
    static juce::File userFile();

    /** The default skin's name: from the user's file, else from the file in skinsDirectory, else "Default". */
    static juce::String readName (const juce::File& skinsDirectory);

    /** The name a file holds: the text (UTF-16 with a byte-order mark, or UTF-8) without its final line
        break. False, with the reason, when the file is missing, not a regular file, too large, or holds
        no plain skin name (binary data, control characters, a path). */
    static bool readNameFrom (const juce::File& file, juce::String& name, juce::String& reason);

    /** Writes the name into the user's file (its folder created), UTF-16 with a byte-order mark and
        "\r\n" line endings, replacing the file at once; false when it cannot be written. */
    static bool writeName (const juce::String& name);

    /** At most the first 40 characters of some bytes, with everything but printable ASCII escaped as \xNN. */
    static juce::String escapedExcerpt (const void* data, size_t size);
};

} // namespace quarn::skin
