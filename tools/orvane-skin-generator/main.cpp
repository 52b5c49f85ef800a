// Draws the skins that ship with the plug-in: "Default" and "Compact", each a skin file with its image
// folder, plus the default-skin file naming "Default". The scales are worked out from the same segment
// layout as the meter bars, so the printed numbers always line up with the segments.
//
// Usage: orvane-skin-generator OUTPUT_FOLDER

#include "SkinBuilder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: orvane-skin-generator OUTPUT_FOLDER" << std::endl;
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    if (!folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << std::endl;
        return 1;
    }

    for (const auto& style : {SkinStyle::defaultStyle(), SkinStyle::compactStyle()})
    {
        SkinBuilder builder (style);
        juce::String error;

        if (!builder.writeTo (folder, error))
        {
            std::cerr << error << std::endl;
            return 1;
        }
    }

    // The skin new instances start with: UTF-16 with a byte-order mark, as the plug-in writes it.
    const auto defaultSkinFile = folder.getChildFile ("default_skin.ini");
    defaultSkinFile.deleteFile();
    juce::FileOutputStream stream (defaultSkinFile);

    if (stream.failedToOpen() || !stream.writeText ("Default", true, true, "\r\n"))
    {
        std::cerr << "cannot write " << defaultSkinFile.getFullPathName() << std::endl;
        return 1;
    }

    return 0;
}
