/*
 * Turns the names from the command line and an optional list into parallel arrays of paths, shown
 * names, escaped bytes and open errors. expand hands each name to add, which walks a folder or
 * takes the name as one input; both ways end in addInput, so one index means the same input in all
 * four arrays. A folder's files are gathered as raw byte paths, sorted, and then probed by opening
 * them with the decoder. Arguments come before the lines of the list, and an expand that fails may
 * leave inputs partly filled.
 */
#include "LoudnessInputList.h"

#include "FfmpegAudioDecoder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>

namespace
{
bool isRegularFile (const juce::String& path)
{
    struct stat status = {};
    return ::stat (path.toRawUTF8(), &status) == 0 && S_ISREG (status.st_mode);
}

void addInput (const ArgumentBytes& name, const juce::String& path, LoudnessInputList::Inputs& inputs)
{
    inputs.paths.add (path);
    inputs.names.add (name.toDisplayString());
    inputs.nameBytes.add (name.toEscapedBytes());
    // The name is asked for its error only when it gave no path; an input with a path gets an
    // empty entry without a look at the file itself.
    const auto error = path.isNotEmpty() ? 0 : name.getOpenError();
    inputs.openErrors.add (error == 0 ? juce::String() : error == ENOENT ? juce::String ("no such file")
                                                                         : "cannot be read (" + juce::String (std::strerror (error)) + ")");
}

/** The entries under folder (bytes, as the system names them) that are regular files or links to
    them, recursively, not following links to folders; each as folder + "/" + its relative path. */
void collectFiles (const std::string& folder, std::vector<std::string>& files)
{
    DIR* directory = ::opendir (folder.c_str());
    if (directory == nullptr)
        return;
    // The names are read in full and the directory is closed before any recursion, so a deep tree
    // does not hold one open handle per level.
    std::vector<std::string> entries;
    while (const auto* entry = ::readdir (directory))
        if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
            entries.push_back (folder + "/" + entry->d_name);
    ::closedir (directory);
    for (const auto& entry : entries)
    {
        // lstat looks at the entry itself, so a link to a folder is not a directory here and a
        // cycle of links cannot recurse forever. The stat further down follows the link, which is
        // how a link to a regular file still counts.
        struct stat status = {};
        if (::lstat (entry.c_str(), &status) != 0)
            continue;
        if (S_ISDIR (status.st_mode))
            collectFiles (entry, files);
        else if (::stat (entry.c_str(), &status) == 0 && S_ISREG (status.st_mode))
            files.push_back (entry); // a FIFO would block its reader; devices and sockets are no audio files
    }
}

/** Adds the audio files under the folder, in the byte order of their paths; counts the files left
    out as not audio. The folder's own name is as given (bytes). */
void walk (const ArgumentBytes& folder, LoudnessInputList::Inputs& inputs)
{
    // Trailing slashes go so that joined paths get a single separator: "music//" becomes "music"
    // and its entries "music/a.wav". The size check keeps "/" itself.
    auto bytes = folder.getBytes();
    while (bytes.size() > 1 && bytes.back() == '/')
        bytes.pop_back();
    std::vector<std::string> files;
    collectFiles (bytes, files);
    // readdir promises no order, so sorting makes the result repeatable. Whole paths are compared,
    // so "a-b/x" comes before "a/x", as '-' (0x2D) is below '/' (0x2F).
    std::sort (files.begin(), files.end());
    int leftOut = 0;
    for (const auto& file : files)
    {
        const ArgumentBytes name (file);
        const auto path = name.getOpenablePath();
        if (path.isEmpty())
            continue;
        // Only the answer unsupportedFormat drops a file. One that fails to open for another
        // reason is still added, so it does not vanish from the results unnoticed.
        FfmpegAudioDecoder probe;
        if (!probe.open (path) && probe.getProblem() == FfmpegAudioDecoder::Problem::unsupportedFormat)
        {
            ++leftOut;
            continue;
        }
        addInput (name, path, inputs);
    }
    if (leftOut > 0)
        inputs.notes.add ("NOTE: " + folder.toDisplayString() + ": " + juce::String (leftOut) + (leftOut == 1 ? " file that is not audio left out" : " files that are not audio left out"));
}

void add (const ArgumentBytes& name, LoudnessInputList::Inputs& inputs)
{
    // The test for "-" keeps standard input from being taken for a folder that happens to have
    // that name.
    const auto path = name.getOpenablePath();
    if (name.getBytes() != "-" && path.isNotEmpty() && LoudnessInputList::isFolder (path))
        walk (name, inputs);
    else
        addInput (name, path, inputs); // an empty path: a name that cannot be opened
}
} // namespace

bool LoudnessInputList::isFolder (const juce::String& path)
{
    struct stat status = {};
    const auto absolute = juce::File::getCurrentWorkingDirectory().getChildFile (path).getFullPathName();
    return path.isNotEmpty() && ::stat (absolute.toRawUTF8(), &status) == 0 && S_ISDIR (status.st_mode);
}

bool LoudnessInputList::expand (const std::vector<ArgumentBytes>& files, const juce::String& filesFrom, Inputs& inputs, juce::String& error)
{
    int standardInputs = filesFrom == "-" ? 1 : 0;
    for (const auto& file : files)
    {
        standardInputs += file.getBytes() == "-" ? 1 : 0;
        add (file, inputs);
    }
    // Checked before the list is read, so a refused call has taken nothing from std::cin. Two "-"
    // arguments add up to 2 as well and are refused with the same message.
    if (standardInputs > 1)
    {
        error = "standard input can be read once: as audio (-) or as the list of --files-from -, not both";
        return false;
    }

    if (filesFrom.isNotEmpty())
    {
        std::string text;
        if (filesFrom == "-")
            text.assign (std::istreambuf_iterator<char> (std::cin), std::istreambuf_iterator<char>());
        else
        {
            // Opening a FIFO as the list could block until a writer came, so only a regular file
            // goes on to be loaded.
            const auto list = juce::File::getCurrentWorkingDirectory().getChildFile (filesFrom);
            if (!isRegularFile (list.getFullPathName()))
            {
                error = "--files-from " + filesFrom + ": " + (list.exists() ? "not a regular file" : "no such file");
                return false;
            }
            juce::MemoryBlock bytes;
            if (!list.loadFileAsData (bytes))
            {
                error = "--files-from " + filesFrom + ": cannot be read";
                return false;
            }
            text.assign ((const char*)bytes.getData(), bytes.getSize());
        }
        size_t start = 0;
        while (start < text.size())
        {
            // The last line needs no line feed: it then runs to the end of the text, and start
            // becomes size + 1, which ends the loop.
            auto end = text.find ('\n', start);
            if (end == std::string::npos)
                end = text.size();
            auto line = text.substr (start, end - start);
            // Lists with CRLF line ends leave a '\r' on each line; one is removed. Spaces stay, as
            // they may belong to the name.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!line.empty())
            {
                // A line is a name as bytes, like an argument: one that is not UTF-8 is opened by them.
                const ArgumentBytes name (line);
                if (name.getBytes() == "-")
                {
                    error = "--files-from " + filesFrom + ": \"-\" is not a file in a list";
                    return false;
                }
                add (name, inputs);
            }
            start = end + 1;
        }
    }
    if (inputs.paths.isEmpty())
    {
        error = "no audio files to measure";
        return false;
    }
    return true;
}
