/*
 * Checks whether a path may take a PNG image, and writes one so that the target changes in a
 * single step. problemWith inspects the target, the inputs and the folder without creating
 * anything; write fills a temporary file beside the target and renames it into place. The two are
 * independent: write repeats neither the comparison with the inputs nor the signature test, so a
 * caller that needs them calls problemWith first. Problems come back as text, which is empty when
 * there is none.
 */
#include "plugin/validationio/PngOutputFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane
{

namespace
{
constexpr unsigned char pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Temporary names tried before giving up: each is random, so a clash means someone plants them.
constexpr int temporaryAttempts = 16;

juce::String systemError()
{
    return std::strerror (errno);
}
} // namespace

bool PngOutputFile::holdsPngSignature (const juce::File& file)
{
    // O_NONBLOCK keeps open from waiting for a writer when the path is a FIFO.
    const int descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    unsigned char start[sizeof (pngSignature)] = {};
    const auto got = ::read (descriptor, start, sizeof (start));
    ::close (descriptor);
    return got == (ssize_t)sizeof (start) && std::memcmp (start, pngSignature, sizeof (start)) == 0;
}

juce::String PngOutputFile::problemWith (const juce::File& target, const juce::Array<juce::File>& inputs)
{
    const auto path = target.getFullPathName();
    struct stat status;
    if (::stat (path.toRawUTF8(), &status) == 0)
    {
        for (const auto& input : inputs)
        {
            struct stat inputStatus;
            // stat follows links, so a target that is a symbolic or hard link to an input matches
            // too. An input that cannot be examined is passed over.
            if (::stat (input.getFullPathName().toRawUTF8(), &inputStatus) == 0 && inputStatus.st_dev == status.st_dev && inputStatus.st_ino == status.st_ino)
                return "is the input " + input.getFullPathName().quoted() + ": an output never replaces an input";
        }
        if (S_ISDIR (status.st_mode))
            return "is a folder";
        if (!S_ISREG (status.st_mode))
            return "exists and is not a regular file";
        if (status.st_size > 0 && !holdsPngSignature (target))
            return "exists and is not a PNG image: it is not replaced";
    }
    else if (errno != ENOENT)
    {
        return "cannot be checked (" + systemError() + ")";
    }

    const auto folder = target.getParentDirectory();
    if (!folder.isDirectory())
        return "the folder " + folder.getFullPathName() + " does not exist";
    // Creating the temporary and renaming it both change the folder, so its permissions count
    // here, not those of the target.
    if (::access (folder.getFullPathName().toRawUTF8(), W_OK | X_OK) != 0)
        return "the folder " + folder.getFullPathName() + " is not writable";
    return {};
}

bool PngOutputFile::write (const juce::File& target, const void* data, size_t size, juce::String& failure)
{
    failure.clear();
    // A folder, FIFO or device in the target's place is not replaced (a link is: it is not followed).
    struct stat status;
    if (::lstat (target.getFullPathName().toRawUTF8(), &status) == 0 && !S_ISREG (status.st_mode) && !S_ISLNK (status.st_mode))
    {
        failure = "not a regular file";
        return false;
    }

    const auto folder = target.getParentDirectory();
    juce::String temporary;
    int descriptor = -1;
    for (int attempt = 0; attempt < temporaryAttempts && descriptor < 0; ++attempt)
    {
        // The temporary shares the target's folder because rename does not work across file
        // systems.
        temporary = folder.getChildFile ("." + target.getFileName() + "." + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()) + ".part").getFullPathName();
        descriptor = ::open (temporary.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (descriptor < 0 && errno != EEXIST)
            break;
    }
    if (descriptor < 0)
    {
        failure = "cannot create a temporary file in " + folder.getFullPathName() + " (" + systemError() + ")";
        return false;
    }

    const auto* bytes = static_cast<const char*> (data);
    auto left = size;
    // One call may take only part of the data: if 65536 of 100000 bytes are accepted, 34464 remain
    // for the next round. A size of 0 skips the loop and gives an empty target.
    while (failure.isEmpty() && left > 0)
    {
        const auto written = ::write (descriptor, bytes, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            failure = written < 0 ? systemError() : juce::String ("nothing written");
        else
        {
            bytes += written;
            left -= (size_t)written;
        }
    }
    // Flushed before the rename, so the target's name does not come to point at data still waiting
    // to be stored.
    if (failure.isEmpty() && ::fsync (descriptor) != 0)
        failure = systemError();
    // close runs after a failed write too, and the first error is the one kept.
    if (::close (descriptor) != 0 && failure.isEmpty())
        failure = systemError();
    // The rename replaces the target's directory entry itself: a symbolic link planted there is
    // replaced, never followed.
    if (failure.isEmpty() && ::rename (temporary.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        failure = systemError();
    if (failure.isEmpty())
        return true;
    ::unlink (temporary.toRawUTF8());
    return false;
}
} // namespace orvane
