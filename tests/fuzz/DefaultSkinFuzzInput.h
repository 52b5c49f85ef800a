#pragma once

// What the default-skin fuzzer does with an input, shared with the unit test that replays its findings.
#include "plugin/parameters/OrvaneParameters.h"
#include "plugin/ui/OrvaneSkin.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

/** Writes an input as a skins folder's "default_skin.ini", reads the default skin's name from it as a
    starting plug-in does, and looks that name up as a skin the way the editor does. */
inline void exerciseDefaultSkinFuzzInput (const juce::File& skinsFolder, const uint8_t* data, size_t size)
{
    const auto file = orvane::OrvaneParameters::defaultSkinFile (skinsFolder);
    const int descriptor = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0)
        std::abort();
    for (size_t done = 0; done < size;)
    {
        const auto written = ::write (descriptor, data + done, size - done);
        if (written <= 0)
            std::abort();
        done += (size_t)written;
    }
    ::close (descriptor);

    auto name = orvane::OrvaneParameters::readDefaultSkinName (skinsFolder);
    const auto found = orvane::OrvaneSkin::findSkinFile (skinsFolder, name);
    if (found != juce::File() && !found.isAChildOf (skinsFolder))
    {
        std::fprintf (stderr, "default-skin fuzzer: a skin file outside the skins folder\n");
        std::abort();
    }
}
