#include "quarn/skin/SafeFileReader.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarn::skin
{

namespace
{
juce::String systemError (const char* what)
{
    return juce::String (what) + ": " + juce::String (std::strerror (errno));
}

/** Closes a descriptor when it goes out of scope. */
struct Descriptor
{
    explicit Descriptor (int descriptor) :
        fd (descriptor) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
    int fd;
};
} // namespace

bool SafeFileReader::isRegularFile (const juce::File& file)
{
    struct stat info
    {
    };
    return file.getFullPathName().isNotEmpty() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

bool SafeFileReader::read (const juce::File& file, size_t maximumBytes, juce::MemoryBlock& data, juce::String& error)
{
    data.reset();
    const auto path = file.getFullPathName();

    if (path.isEmpty())
    {
        error = "no file name";
        return false;
    }

    // The stat comes first so that a FIFO is never opened: opening one for reading can block until a
    // writer appears, and a device may do anything on open.
    struct stat info
    {
    };

    if (::stat (path.toRawUTF8(), &info) != 0)
    {
        error = errno == ENOENT ? juce::String ("not found") : systemError ("cannot be examined");
        return false;
    }

    if (!S_ISREG (info.st_mode))
    {
        error = "not a regular file";
        return false;
    }

    // Non-blocking, in case the path was replaced by a FIFO since the stat; the descriptor is checked again.
    Descriptor descriptor (::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));

    if (descriptor.fd < 0)
    {
        error = systemError ("cannot be opened");
        return false;
    }

    if (::fstat (descriptor.fd, &info) != 0 || !S_ISREG (info.st_mode))
    {
        error = "not a regular file";
        return false;
    }

    if ((unsigned long long)info.st_size > maximumBytes)
    {
        error = "larger than " + juce::String ((juce::uint64)maximumBytes) + " bytes";
        return false;
    }

    // The file may grow while it is read: one byte past the limit is asked for to notice that.
    data.setSize ((size_t)info.st_size + 1, false);
    size_t total = 0;

    for (;;)
    {
        const auto room = data.getSize() - total;

        if (room == 0)
        {
            if (total > maximumBytes)
            {
                data.reset();
                error = "larger than " + juce::String ((juce::uint64)maximumBytes) + " bytes";
                return false;
            }

            data.setSize (juce::jmin (maximumBytes + 1, data.getSize() * 2 + 1), false);
            continue;
        }

        const auto got = ::read (descriptor.fd, static_cast<char*> (data.getData()) + total, room);

        if (got < 0)
        {
            if (errno == EINTR)
                continue;

            data.reset();
            error = systemError ("cannot be read");
            return false;
        }

        if (got == 0)
            break;

        total += (size_t)got;
    }

    if (total > maximumBytes)
    {
        data.reset();
        error = "larger than " + juce::String ((juce::uint64)maximumBytes) + " bytes";
        return false;
    }

    data.setSize (total, false);
    return true;
}

juce::File SafeFileReader::resolved (const juce::File& file)
{
    char buffer[PATH_MAX];

    if (file.getFullPathName().isEmpty() || ::realpath (file.getFullPathName().toRawUTF8(), buffer) == nullptr)
        return {};

    return juce::File (juce::CharPointer_UTF8 (buffer));
}

bool SafeFileReader::isInside (const juce::File& resolvedChild, const juce::File& resolvedFolder)
{
    if (resolvedChild == juce::File() || resolvedFolder == juce::File())
        return false;

    return resolvedChild == resolvedFolder || resolvedChild.isAChildOf (resolvedFolder);
}

} // namespace quarn::skin
