// The PNG outputs' path checks and writing: a planted link, a stale temporary, an input under
// another name and a file that is no image are never written through, appended to or replaced.
#include <gtest/gtest.h>

#include "plugin/validationio/PngOutputFile.h"

#include <sys/stat.h>
#include <unistd.h>

using orvane::PngOutputFile;

namespace
{
const unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 'n', 'e', 'w'};

// A folder for one test. createTempFile only picks an unused name, so the constructor has to
// create the folder; the destructor removes it with all it holds, also when an ASSERT leaves the
// test early.
struct Scratch
{
    Scratch() { folder.createDirectory(); }
    ~Scratch() { folder.deleteRecursively(); }
    juce::File file (const char* name) const { return folder.getChildFile (name); }
    juce::File folder = juce::File::createTempFile ("png-output");
};

juce::String contentOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return juce::String::toHexString (bytes.getData(), (int)bytes.getSize(), 0);
}

const auto newImage = juce::String::toHexString (png, sizeof (png), 0);
} // namespace

TEST (PngOutputFile, ReplacesTheTargetWholeAndNeverWritesThroughWhatIsPlanted)
{
    const Scratch scratch;
    const auto target = scratch.file ("plot.png");
    const auto victim = scratch.file ("victim.txt");
    victim.replaceWithText ("keep me");
    // The target's name leads to the victim: a write that simply opened the target would put the
    // image into victim.txt.
    ASSERT_EQ (::symlink (victim.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()), 0);
    // A stale temporary under the name the old code used.
    const auto stale = scratch.file ("plot.png.part");
    stale.replaceWithText ("stale");

    juce::String failure;
    // Success has to mean that the link itself was replaced: the checks below want an ordinary
    // file with the 11 bytes at the target and the victim's text as it was.
    ASSERT_TRUE (PngOutputFile::write (target, png, sizeof (png), failure)) << failure;
    EXPECT_EQ (victim.loadFileAsString(), "keep me");
    EXPECT_FALSE (target.isSymbolicLink());
    EXPECT_EQ (contentOf (target), newImage);
    EXPECT_EQ (stale.loadFileAsString(), "stale");

    // Nothing but the three files is left: no temporary.
    juce::Array<juce::File> files;
    // Counted before the FIFO below is made, so the three are plot.png, victim.txt and
    // plot.png.part.
    scratch.folder.findChildFiles (files, juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no);
    EXPECT_EQ (files.size(), 3);

    // A FIFO in the target's place is neither opened nor replaced.
    const auto fifo = scratch.file ("fifo.png");
    // Opening a FIFO for writing waits for a reader, and there is none: code that opened it would
    // hang the test rather than fail it.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE (PngOutputFile::write (fifo, png, sizeof (png), failure));
    struct stat status;
    EXPECT_TRUE (::lstat (fifo.getFullPathName().toRawUTF8(), &status) == 0 && S_ISFIFO (status.st_mode));
}

TEST (PngOutputFile, RefusesATargetThatIsAnInputOrNoImage)
{
    const Scratch scratch;
    const auto input = scratch.file ("mix.wav");
    input.replaceWithText ("RIFF....WAVE");
    const auto hardLink = scratch.file ("mix-link.png");
    // A second name for the same inode: there is no link to resolve and the paths differ, so only
    // the file's identity tells that it is the input.
    ASSERT_EQ (::link (input.getFullPathName().toRawUTF8(), hardLink.getFullPathName().toRawUTF8()), 0);
    const auto softLink = scratch.file ("mix-soft.png");
    ASSERT_EQ (::symlink (input.getFullPathName().toRawUTF8(), softLink.getFullPathName().toRawUTF8()), 0);
    const auto text = scratch.file ("notes.png");
    text.replaceWithText ("not an image");
    const auto oldImage = scratch.file ("old.png");
    oldImage.replaceWithData (png, sizeof (png));
    const auto empty = scratch.file ("empty.png");
    empty.create();

    // The input and its two links hold no PNG either, yet the message must name them as the input.
    // The empty file has no signature and is still accepted.
    const struct
    {
        juce::File target;
        const char* problemPart; // null: it may be written
    } cases[] = {
        {input, "is the input"},
        {hardLink, "is the input"},
        {softLink, "is the input"},
        {text, "is not a PNG image"},
        {scratch.folder, "is a folder"},
        {scratch.file ("missing/plot.png"), "does not exist"},
        {oldImage, nullptr},
        {empty, nullptr},
        {scratch.file ("new.png"), nullptr},
    };
    for (const auto& c : cases)
    {
        const auto problem = PngOutputFile::problemWith (c.target, {input});
        if (c.problemPart == nullptr)
            EXPECT_TRUE (problem.isEmpty()) << c.target.getFullPathName() << ": " << problem;
        else
            EXPECT_TRUE (problem.contains (c.problemPart)) << c.target.getFullPathName() << ": " << problem;
    }
    // problemWith only judges a path; the files it looked at must keep their content.
    EXPECT_EQ (input.loadFileAsString(), "RIFF....WAVE");
    EXPECT_EQ (text.loadFileAsString(), "not an image");
}
