#include "LoudnessInputList.h"

#include "FfmpegAudioDecoder.h"

#include <algorithm>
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

/** Adds the audio files under folder, in path order, each named by the folder's path as given
    and its path within it ("album/01.flac", not the absolute path); counts the files left out as
    not audio. */
void walk (const juce::File& folder, const juce::String& given, LoudnessInputList::Inputs& inputs)
{
    auto prefix = given;
    while (prefix.endsWithChar ('/') && prefix.length() > 1)
        prefix = prefix.dropLastCharacters (1);
    if (!prefix.endsWithChar ('/'))
        prefix << "/";
    auto children = folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no);
    std::sort (children.begin(), children.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().compare (b.getFullPathName()) < 0; });
    int leftOut = 0;
    for (const auto& child : children)
    {
        const auto path = child.getFullPathName();
        if (!isRegularFile (path))
            continue; // a FIFO would block its reader; devices and sockets are no audio files
        FfmpegAudioDecoder probe;
        if (!probe.open (path) && probe.getProblem() == FfmpegAudioDecoder::Problem::unsupportedFormat)
        {
            ++leftOut;
            continue;
        }
        const auto shown = prefix + child.getRelativePathFrom (folder);
        inputs.paths.add (shown);
        inputs.names.add (shown);
    }
    if (leftOut > 0)
        inputs.notes.add ("NOTE: " + given + ": " + juce::String (leftOut) + (leftOut == 1 ? " file that is not audio left out" : " files that are not audio left out"));
}

void add (const juce::String& path, const juce::String& name, LoudnessInputList::Inputs& inputs)
{
    if (path != "-" && LoudnessInputList::isFolder (path))
        walk (juce::File::getCurrentWorkingDirectory().getChildFile (path), path, inputs);
    else
    {
        inputs.paths.add (path);
        inputs.names.add (name);
    }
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
        add (file.getOpenablePath(), file.toDisplayString(), inputs);
    }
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
            auto end = text.find ('\n', start);
            if (end == std::string::npos)
                end = text.size();
            auto line = text.substr (start, end - start);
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
                add (name.getOpenablePath(), name.toDisplayString(), inputs);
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
