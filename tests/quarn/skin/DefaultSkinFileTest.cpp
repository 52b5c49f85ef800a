/*
 * Checks where the name of the default skin is kept, in which encodings it is written and read,
 * and what happens when the stored file is unusable. userFile() gives the path in the user's
 * configuration folder, writeName() writes there, and readName() tries that file first, then
 * default_skin.ini in the skins folder, then falls back to "Default". The parameterised tests put
 * something unreadable at the user's path and expect one log line plus the name from the skins
 * folder. XDG_CONFIG_HOME is process-wide state, so each test creates a ScopedConfigHome before
 * calling DefaultSkinFile.
 */
#include "quarn/skin/DefaultSkinFile.h"
#include "quarn/skin/SkinTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using quarn::skin::DefaultSkinFile;
using namespace quarn::skin::test;

TEST (DefaultSkinFile, LivesInTheUsersConfigurationFolder)
{
    ScopedConfigHome configHome;
    EXPECT_EQ (DefaultSkinFile::userFile(), configHome.defaultSkinFile());

    // Unset, empty or relative: ~/.config, as the XDG base directories say.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // The cast gives the three list elements one common type, const char*, without which the
    // loop's list type could not be deduced.
    for (const char* value : {(const char*)nullptr, "", "relative/config"})
    {
        // A null pointer stands for an unset variable, a different case from one set to the empty
        // string; setenv() needs a real string.
        if (value == nullptr)
            ::unsetenv ("XDG_CONFIG_HOME");
        else
            ::setenv ("XDG_CONFIG_HOME", value, 1);
        EXPECT_EQ (DefaultSkinFile::userFile(), home.getChildFile (".config/orvane/default_skin.ini")) << (value ? value : "unset");
    }
}

TEST (DefaultSkinFile, WritesOnlyTheUsersFileAsUtf16)
{
    ScopedConfigHome configHome;
    SkinFolder skins;
    ASSERT_TRUE (DefaultSkinFile::writeName ("Compact"));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (configHome.defaultSkinFile().loadFileAsData (bytes));
    // Byte order mark ff fe, then each character with its low byte first: 2 + 7 * 2 = 16 bytes,
    // with no line end and no terminating zero.
    const unsigned char expected[] = {0xff, 0xfe, 'C', 0, 'o', 0, 'm', 0, 'p', 0, 'a', 0, 'c', 0, 't', 0};
    EXPECT_EQ (bytes, juce::MemoryBlock (expected, sizeof (expected)));
    EXPECT_EQ (DefaultSkinFile::readName (skins.getFolder()), "Compact");
    EXPECT_FALSE (skins.getFolder().getChildFile ("default_skin.ini").exists());
}

struct BadIniCase
{
    const char* name;
    // Receives the path of the user's file; the parent folder exists by then, the file itself does
    // not.
    std::function<void (const juce::File&)> make;
    const char* reason;
};

void PrintTo (const BadIniCase& badCase, std::ostream* stream)
{
    *stream << badCase.name;
}

class DefaultSkinFileBadTest : public ::testing::TestWithParam<BadIniCase>
{
};

TEST_P (DefaultSkinFileBadTest, IsSkippedWithAShortEscapedExcerptAndTheNextFileIsRead)
{
    ScopedConfigHome configHome;
    SkinFolder skins;
    // The next file in the search order, holding a good name, so "Night" can only be returned if
    // the bad file was passed over.
    skins.getFolder().getChildFile ("default_skin.ini").replaceWithText ("Night", true, true, "\r\n");
    configHome.defaultSkinFile().getParentDirectory().createDirectory();
    GetParam().make (configHome.defaultSkinFile());

    DebugOutputCapture capture;
    EXPECT_EQ (DefaultSkinFile::readName (skins.getFolder()), "Night");
    // Fatal on failure, because the next statement indexes the first line.
    ASSERT_EQ (capture.lines().size(), 1) << capture.text();
    const auto line = capture.lines()[0];
    EXPECT_TRUE (line.startsWith ("[Skin] default-skin file \"" + configHome.defaultSkinFile().getFullPathName() + "\" skipped: "));
    EXPECT_TRUE (line.contains (GetParam().reason)) << line;
    EXPECT_LT (line.length(), 400) << "a short excerpt, not the file";
    for (auto c : line)
        EXPECT_TRUE (c >= 0x20 && c < 0x7f) << "escaped: " << line;
}

INSTANTIATE_TEST_SUITE_P (
    DefaultSkinFile, DefaultSkinFileBadTest,
    ::testing::Values (
        BadIniCase{"garbage", [] (const juce::File& f)
                   {
                        juce::MemoryBlock bytes;
                        // The fixed seed yields the same bytes on every run.
                        juce::Random random (3);
                        // Each turn appends the first 1 to 7 bytes of the literal, so the file
                        // starts with 0x01 and holds 500 to 3500 bytes. That stays below the
                        // 4096-byte limit, so the content is refused and not the size.
                        for (int i = 0; i < 500; ++i)
                            bytes.append ("\x01\x9f\xff\x1b[2J\n", 1 + (size_t) random.nextInt (7));
                        f.replaceWithData (bytes.getData(), bytes.getSize()); },
                   "not text; it begins \"\\x01"},
        BadIniCase{"oversized", [] (const juce::File& f)
                   { f.replaceWithText (juce::String::repeatedString ("Default", 1000)); },
                   "larger than 4096 bytes"},
        BadIniCase{"path", [] (const juce::File& f)
                   { f.replaceWithText ("../../etc/passwd"); },
                   "no skin name; it begins \"../../etc/passwd\""},
        BadIniCase{"controlCharacters", [] (const juce::File& f)
                   { f.replaceWithText ("Dark\x1b[31mRed"); },
                   "no skin name; it begins \"Dark\\x1b[31mRed\""},
        BadIniCase{"empty", [] (const juce::File& f)
                   { f.replaceWithText (""); },
                   "no skin name"},
        BadIniCase{"fifo", [] (const juce::File& f)
                   { ::mkfifo (f.getFullPathName().toRawUTF8(), 0600); },
                   "not a regular file"},
        BadIniCase{"folder", [] (const juce::File& f)
                   { f.createDirectory(); },
                   "not a regular file"}),
    [] (const auto& info)
    { return std::string (info.param.name); });

TEST (DefaultSkinFile, ReadsUtf8AndUtf16AndFallsBackToDefault)
{
    ScopedConfigHome configHome;
    SkinFolder skins;
    EXPECT_EQ (DefaultSkinFile::readName (skins.getFolder()), "Default");

    const auto file = skins.getFolder().getChildFile ("default_skin.ini");
    // The lengths are explicit because the UTF-16 forms contain zero bytes, at which a plain C
    // string would end. The first and third forms end in a line break that must not become part of
    // the name.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        {"Grün", juce::MemoryBlock ("Gr\xc3\xbcn\n", 6)},
        {"Grün", juce::MemoryBlock ("\xef\xbb\xbfGr\xc3\xbcn", 8)},
        {"Grün", juce::MemoryBlock ("\xff\xfeG\0r\0\xfc\0n\0\r\0\n\0", 14)},
        {"Grün", juce::MemoryBlock ("\xfe\xff\0G\0r\0\xfc\0n", 10)}};

    for (const auto& [expected, bytes] : cases)
    {
        file.replaceWithData (bytes.getData(), bytes.getSize());
        EXPECT_EQ (DefaultSkinFile::readName (skins.getFolder()), juce::String::fromUTF8 (expected));
    }
}
