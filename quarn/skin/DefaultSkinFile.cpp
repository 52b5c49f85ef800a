#include "quarn/skin/DefaultSkinFile.h"

#include "quarn/skin/SafeFileReader.h"

#include <cstdlib>
#include <cstring>

namespace quarn::skin
{

namespace
{
constexpr int excerptCharacters = 40;
/** Longest skin name accepted, in characters (file names on Linux are at most 255 bytes). */
constexpr int longestName = 200;

/** The text of a file's bytes, or false when they are not UTF-16 (with a byte-order mark) or UTF-8 text. */
bool decodeText (const juce::MemoryBlock& data, juce::String& text)
{
    const auto* bytes = static_cast<const juce::uint8*> (data.getData());
    const auto size = data.getSize();

    if (size >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff)))
    {
        if (size % 2 != 0)
            return false;

        const bool littleEndian = bytes[0] == 0xff;
        juce::String result;

        for (size_t i = 2; i < size; i += 2)
        {
            const auto unit = littleEndian ? (juce::juce_wchar) (bytes[i] | (bytes[i + 1] << 8))
                                           : (juce::juce_wchar) ((bytes[i] << 8) | bytes[i + 1]);

            // Surrogates would need a pair; a skin name never holds one.
            if (unit >= 0xd800 && unit <= 0xdfff)
                return false;

            result += juce::String::charToString (unit);
        }

        text = result;
        return true;
    }

    auto start = reinterpret_cast<const char*> (bytes);
    auto length = size;

    if (length >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
    {
        start += 3;
        length -= 3;
    }

    if (length == 0)
    {
        text = {};
        return true;
    }

    if (std::memchr (start, 0, length) != nullptr || !juce::CharPointer_UTF8::isValidString (start, (int)length))
        return false;

    text = juce::String::fromUTF8 (start, (int)length);
    return true;
}

bool isPlainName (const juce::String& name)
{
    if (name.isEmpty() || name.length() > longestName || name == "." || name == ".." || name.startsWithChar ('~'))
        return false;

    for (auto c : name)
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\')
            return false;

    return true;
}
} // namespace

juce::File DefaultSkinFile::userFile()
{
    // XDG base directories: a value that is not an absolute path is to be ignored.
    const auto* configHome = std::getenv ("XDG_CONFIG_HOME");
    const juce::String configHomePath = configHome != nullptr ? juce::String::fromUTF8 (configHome) : juce::String();
    const auto base = juce::File::isAbsolutePath (configHomePath) && configHomePath.startsWithChar ('/')
                          ? juce::File (configHomePath)
                          : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
    return base.getChildFile (configFolderName).getChildFile (fileName);
}

juce::String DefaultSkinFile::escapedExcerpt (const void* data, size_t size)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);
    juce::String excerpt;

    for (size_t i = 0; i < size && i < (size_t)excerptCharacters; ++i)
    {
        const auto c = bytes[i];

        if (c >= 0x20 && c < 0x7f && c != '\\' && c != '"')
            excerpt += (char)c;
        else
            excerpt += "\\x" + juce::String::toHexString ((int)c).paddedLeft ('0', 2);
    }

    return size > (size_t)excerptCharacters ? excerpt + "..." : excerpt;
}

bool DefaultSkinFile::readNameFrom (const juce::File& file, juce::String& name, juce::String& reason)
{
    juce::MemoryBlock data;

    if (!SafeFileReader::read (file, maximumBytes, data, reason))
        return false;

    juce::String text;

    if (!decodeText (data, text))
    {
        reason = "not text; it begins \"" + escapedExcerpt (data.getData(), data.getSize()) + "\"";
        return false;
    }

    // One final line break, as an editor leaves it, is not part of the name.
    if (text.endsWith ("\r\n"))
        text = text.dropLastCharacters (2);
    else if (text.endsWith ("\n"))
        text = text.dropLastCharacters (1);

    if (!isPlainName (text))
    {
        reason = "no skin name; it begins \"" + escapedExcerpt (data.getData(), data.getSize()) + "\"";
        return false;
    }

    name = text;
    return true;
}

juce::String DefaultSkinFile::readName (const juce::File& skinsDirectory)
{
    for (const auto& file : {userFile(), skinsDirectory.getChildFile (fileName)})
    {
        juce::String name, reason;

        if (readNameFrom (file, name, reason))
            return name;

        if (reason != "not found")
            juce::Logger::outputDebugString ("[Skin] default-skin file \"" + file.getFullPathName() + "\" skipped: " + reason);
    }

    return fallbackName;
}

bool DefaultSkinFile::writeName (const juce::String& name)
{
    const auto file = userFile();

    // The text goes to a temporary file that then replaces the target, so that another instance
    // starting at the same moment reads either the old name or the new one.
    return file.getParentDirectory().createDirectory().wasOk() && file.replaceWithText (name, true, true, "\r\n");
}

} // namespace quarn::skin
